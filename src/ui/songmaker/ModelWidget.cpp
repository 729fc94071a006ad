/*
 * Edits a list of layer sizes and keeps a diagram of the network in step with it. The list rows
 * are the one place where the sizes are held: layerSizes() parses their texts on request, and
 * updateDisplay() hands the result to the diagram. Editing a row reaches the diagram through
 * itemChanged, while moving, adding and removing rows do not raise that signal, so those slots
 * call updateDisplay() themselves.
 */
#include "ui/songmaker/ModelWidget.h"

#include "ui_ModelWidget.h"

#include <QListWidgetItem>
#include <QStyle>

namespace {

// Selectable, editable, drag-enabled, user-checkable and enabled (55).
constexpr Qt::ItemFlags kRowFlags = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled
    | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;

} // namespace

ModelWidget::ModelWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::ModelWidget)
{
    ui->setupUi(this);
    // The form's first row carries the same flags as every row the editor adds.
    for (int row = 0; row < ui->layersListWidget->count(); ++row)
        ui->layersListWidget->item(row)->setFlags(kRowFlags);
    ui->upPushButton->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    ui->downPushButton->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    ui->upPushButton->setAccessibleName(tr("Move layer up"));
    ui->downPushButton->setAccessibleName(tr("Move layer down"));
    ui->addPushButton->setAccessibleName(tr("Add layer"));
    ui->removePushButton->setAccessibleName(tr("Remove layer"));

    connect(ui->layersListWidget, &QListWidget::itemDoubleClicked, this, &ModelWidget::layerDoubleClicked);
    connect(ui->layersListWidget, &QListWidget::itemChanged, this, &ModelWidget::updateDisplay);
    connect(ui->upPushButton, &QPushButton::clicked, this, &ModelWidget::upClicked);
    connect(ui->downPushButton, &QPushButton::clicked, this, &ModelWidget::downClicked);
    connect(ui->addPushButton, &QPushButton::clicked, this, &ModelWidget::addClicked);
    connect(ui->removePushButton, &QPushButton::clicked, this, &ModelWidget::removedClicked);
    // The rows that came with the form were there before the connections, so the first drawing is
    // asked for here.
    updateDisplay();
}

ModelWidget::~ModelWidget()
{
    delete ui;
}

std::vector<int> ModelWidget::layerSizes() const
{
    std::vector<int> sizes;
    for (int row = 0; row < ui->layersListWidget->count(); ++row)
        sizes.push_back(ui->layersListWidget->item(row)->text().toInt(nullptr, 10));
    return sizes;
}

void ModelWidget::appendRow(const QString& text)
{
    auto* item = new QListWidgetItem(text);
    // Set before the item joins the list, so the flags raise no itemChanged; addItem() then gives
    // the list ownership.
    item->setFlags(kRowFlags);
    ui->layersListWidget->addItem(item);
}

void ModelWidget::setLayerSizes(const std::vector<int>& sizes)
{
    {
        // The list stays silent while its rows are replaced, so the diagram is not redrawn from a
        // half-filled list. The block ends with this scope, and one update follows.
        const QSignalBlocker blocker(ui->layersListWidget);
        ui->layersListWidget->clear();
        for (int size : sizes)
            appendRow(QString::number(size));
    }
    updateDisplay();
}

void ModelWidget::setLayerSizes(const std::vector<at::Tensor>& sizes)
{
    std::vector<int> values;
    // item() needs a tensor with exactly one element.
    for (const at::Tensor& size : sizes)
        values.push_back(size.item().toInt());
    setLayerSizes(values);
}

void ModelWidget::layerDoubleClicked(QListWidgetItem* item)
{
    ui->layersListWidget->editItem(item);
}

void ModelWidget::upClicked()
{
    QListWidget* list = ui->layersListWidget;
    const int row = list->currentRow();
    // The row is -1 when nothing is current, and row 0 has nowhere to go.
    if (list->count() < 2 || row <= 0)
        return;
    // takeItem() passes ownership to the caller and insertItem() gives it back, so the same item
    // moves with its text and flags.
    QListWidgetItem* item = list->takeItem(row);
    list->insertItem(row - 1, item);
    list->setCurrentRow(row - 1);
    updateDisplay();
}

void ModelWidget::downClicked()
{
    QListWidget* list = ui->layersListWidget;
    const int row = list->currentRow();
    if (list->count() < 2 || row < 0 || row >= list->count() - 1)
        return;
    QListWidgetItem* item = list->takeItem(row);
    // Taking the item shifts the later rows up by one, so row + 1 lies behind the former
    // neighbour: with a, b, c and row 0, taking a leaves b, c, and inserting at 1 gives b, a, c.
    list->insertItem(row + 1, item);
    list->setCurrentRow(row + 1);
    updateDisplay();
}

void ModelWidget::addClicked()
{
    appendRow(QStringLiteral("8"));
    updateDisplay();
}

void ModelWidget::removedClicked()
{
    QListWidget* list = ui->layersListWidget;
    if (list->selectedItems().size() != 1)
        return;
    // The list no longer owns an item it has handed out, so it is deleted here.
    delete list->takeItem(list->currentRow());
    updateDisplay();
}

void ModelWidget::updateDisplay()
{
    // Texts that are not numbers arrive as 0 and are drawn as a layer without nodes.
    ui->displayWidget->setLayerSizes(layerSizes());
}
