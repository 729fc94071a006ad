/*
 * Lets the user collect raw sample files as table rows, order them and save them as one ROM. Files
 * come in through the Add button or a drop, and both end in add_(), which enforces the row limit,
 * inserts through the model and refreshes the size label. The rows live in _names and _files,
 * which the model is built over; saving hands those lists to ROMBuilderCore. Outcomes are shown in
 * the status bar.
 */
#include "ui/pcm/ROMBuilderDialog.h"

#include "ui_ROMBuilderDialog.h"

#include "ui/common/SaveFileDialog.h"
#include "ui/pcm/ROMBuilderCore.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QStatusBar>
#include <QStringList>
#include <QUrl>

ROMBuilderDialog::ROMBuilderDialog(QWidget* parent)
    : QMainWindow(parent)
    , _ui(new Ui::ROMBuilderDialog)
    , _model(this, _names, _files)
{
    _ui->setupUi(this);
    setAcceptDrops(true);
    _ui->tableView->setModel(&_model);
    _ui->tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Must follow the line above, which sets every column to stretch; this then makes an exception
    // of column 0.
    _ui->tableView->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    _ui->tableView->verticalHeader()->hide();
    _ui->tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    _ui->tableView->setDragEnabled(true);
    _ui->tableView->setAccessibleName(tr("Samples"));
    connect(_ui->moveUpButton, &QPushButton::clicked, this, &ROMBuilderDialog::moveUp);
    connect(_ui->moveDownButton, &QPushButton::clicked, this, &ROMBuilderDialog::moveDown);
    connect(_ui->removeButton, &QPushButton::clicked, this, &ROMBuilderDialog::remove);
    connect(_ui->addButton, &QPushButton::clicked, this, &ROMBuilderDialog::add);
    connect(_ui->actionSave, &QAction::triggered, this, &ROMBuilderDialog::save);
    connect(_ui->actionClose, &QAction::triggered, this, &QWidget::close);
    // setModel() gives the view a new selection model, so this connection has to be made after it.
    connect(_ui->tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ROMBuilderDialog::selectionChanged);
    _ui->menubar->setNativeMenuBar(false);
    // A drop's message can be wider than the window: its tooltip holds it whole.
    connect(_ui->statusbar, &QStatusBar::messageChanged, _ui->statusbar, &QWidget::setToolTip);
}

ROMBuilderDialog::~ROMBuilderDialog()
{
    // The view would otherwise be deleted as a child of the window, after the member _model is
    // already gone. Deleting _ui frees only the struct of pointers, not the widgets.
    delete _ui->tableView;
    delete _ui;
}

void ROMBuilderDialog::add()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Open file"), QString(), tr("PCM file (*.pcm)"),
                                                      nullptr, QFileDialog::DontUseNativeDialog);
    // A null path means the dialog was cancelled.
    if (path.isNull())
        return;
    add_(path);
}

// Gives false only when the table is full, which lets a drop count and name the files that found
// no room.
bool ROMBuilderDialog::add_(const QString& path)
{
    // The count field is 16 bits: a row more could never be saved.
    if (_names.size() >= ROMBuilderCore::kMaxRows) {
        _ui->statusbar->showMessage(tr("A ROM holds at most %1 samples.").arg(ROMBuilderCore::kMaxRows));
        return false;
    }
    const QString fileName = QFileInfo(path).fileName();
    // The name ends at the first dot: "kick.v2.pcm" becomes "kick".
    const QString name = fileName.section(QLatin1Char('.'), 0, 0);
    _model.insertRow(name, path);
    recalculateSize();
    return true;
}

// With several rows selected, Remove and the move buttons act on the row of the first index in the
// list only.
int ROMBuilderDialog::firstSelectedRow() const
{
    const QModelIndexList selection = _ui->tableView->selectionModel()->selectedIndexes();
    return selection.isEmpty() ? -1 : selection.first().row();
}

void ROMBuilderDialog::remove()
{
    const int row = firstSelectedRow();
    if (row < 0)
        return;
    _model.removeRow(row);
    recalculateSize();
}

void ROMBuilderDialog::moveUp()
{
    const int row = firstSelectedRow();
    // Covers both no selection (-1) and the top row (0), which has nowhere to go.
    if (row < 1)
        return;
    _model.moveUp(row);
    // A move can change the selected row's number without a selectionChanged signal, so the
    // buttons are updated here.
    applyButtonRule(_ui->tableView->selectionModel()->selectedIndexes());
}

void ROMBuilderDialog::moveDown()
{
    const int row = firstSelectedRow();
    // With 4 rows, row 3 is the last and stays where it is.
    if (row < 0 || row >= _names.size() - 1)
        return;
    _model.moveDown(row);
    applyButtonRule(_ui->tableView->selectionModel()->selectedIndexes());
}

void ROMBuilderDialog::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    Q_UNUSED(deselected);
    applyButtonRule(selected.indexes());
}

// With 3 rows and row 0 selected, Up is off and Down is on, since 0 < 2; without a selection all
// three buttons are off.
void ROMBuilderDialog::applyButtonRule(const QModelIndexList& selection)
{
    const int row = selection.isEmpty() ? -1 : selection.first().row();
    const bool any = !selection.isEmpty();
    _ui->moveUpButton->setEnabled(any && row > 0);
    _ui->moveDownButton->setEnabled(any && row >= 0 && row < _names.size() - 1);
    _ui->removeButton->setEnabled(any && row >= 0);
}

void ROMBuilderDialog::recalculateSize()
{
    _ui->label->setText(ROMBuilderCore::sizeText(_model.totalBytes()));
}

// Measures the source files at the moment of the call, without reading them. saveTo() does not use
// this header: the one in the ROM is built from the bytes read while writing.
QByteArray ROMBuilderDialog::header() const
{
    QList<qint64> sizes;
    sizes.reserve(_files.size());
    for (const QString& file : _files)
        sizes.append(ROMBuilderCore::sourceBytes(file));
    return ROMBuilderCore::header(_names, sizes);
}

void ROMBuilderDialog::save()
{
    const QString target = chooseSaveFile(this, tr("Save ROM"), QStringLiteral("vellophone.rom"),
                                           tr("Vellophone ROM (*.rom)"));
    if (target.isNull())
        return;
    saveTo(target);
}

// The outcome goes both to the status bar and to the caller; on failure the text is the one
// ROMBuilderCore::write() left in error.
bool ROMBuilderDialog::saveTo(const QString& target)
{
    QString error;
    if (!ROMBuilderCore::write(target, _names, _files, &error)) {
        _ui->statusbar->showMessage(error);
        return false;
    }
    _ui->statusbar->showMessage(tr("Saved %1.").arg(QFileInfo(target).fileName()));
    return true;
}

void ROMBuilderDialog::closeEvent(QCloseEvent* event)
{
    // The sub-window closes its widget first when its frame is closed; a close under way returns at once.
    if (auto* subWindow = qobject_cast<QMdiSubWindow*>(parentWidget()))
        subWindow->close();
    event->accept();
}

void ROMBuilderDialog::dragEnterEvent(QDragEnterEvent* event)
{
    // Only the presence of a URL list is checked here; the single files are judged on the drop,
    // where a refusal can be explained.
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
}

void ROMBuilderDialog::dropEvent(QDropEvent* event)
{
    // Every dropped item that does not become a row is named, grouped by the reason.
    QStringList reasons;
    // Parallel to reasons: refused[i] holds the names turned away for reasons[i]. Two .wav files
    // thus share one entry, "a.wav, b.wav (not raw 8-bit PCM, .pcm)".
    QList<QStringList> refused;
    const auto refuse = [&](const QString& name, const QString& reason) {
        qsizetype at = reasons.indexOf(reason);
        if (at < 0) {
            at = reasons.size();
            reasons << reason;
            refused << QStringList();
        }
        refused[at] << name;
    };
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (!url.isLocalFile()) {
            refuse(url.toDisplayString(), tr("not a local file"));
            continue;
        }
        // A path listed twice in one drop is taken once. Rows already in the table are not
        // compared, so dropping a file again adds another row.
        const QString path = url.toLocalFile();
        if (!path.isEmpty() && !paths.contains(path))
            paths.append(path);
    }
    int added = 0;
    for (const QString& path : paths) {
        const QString name = QFileInfo(path).fileName();
        // The file is checked before add_() is tried, so the row limit is given as the reason only
        // for files that could otherwise become rows.
        const QString reason = ROMBuilderCore::dropRefusal(path);
        if (!reason.isEmpty())
            refuse(name, reason);
        else if (add_(path))
            ++added;
        else
            refuse(name, tr("a ROM holds at most %1 samples").arg(ROMBuilderCore::kMaxRows));
    }
    QStringList said;
    if (added > 0)
        said << (added == 1 ? tr("Added 1 sample.") : tr("Added %1 samples.").arg(added));
    if (!reasons.isEmpty()) {
        QStringList groups;
        for (qsizetype i = 0; i < reasons.size(); ++i)
            groups << tr("%1 (%2)").arg(refused[i].join(QStringLiteral(", ")), reasons[i]);
        said << tr("Not added: %1.").arg(groups.join(QStringLiteral("; ")));
    }
    // One message carries the whole result, such as "Added 2 samples. Not added: a.wav (not
    // found).", and replaces whatever add_() showed along the way. A drop that yields neither rows
    // nor refusals leaves the status bar alone.
    if (!said.isEmpty())
        _ui->statusbar->showMessage(said.join(QLatin1Char(' ')));
    event->acceptProposedAction();
}
