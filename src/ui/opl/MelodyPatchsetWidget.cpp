#include "ui/opl/MelodyPatchsetWidget.h"

#include "device/Application.h"
#include "ui_MelodyPatchsetWidget.h"

#include <QSignalBlocker>

MelodyPatchsetWidget::MelodyPatchsetWidget(QWidget* parent, EditContext* context)
    : QWidget(parent)
    , EditContextUser(context)
    , ui(new Ui::MelodyPatchsetWidget)
{
    ui->setupUi(this);
    // No set until one is shown: the list stays empty.
    ui->patchSetComboBox->setCurrentIndex(-1);
    ui->patchListView->setModel(&m_model);
    ui->patchListView->setFocusPolicy(Qt::NoFocus);
    connect(ui->patchSetComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &MelodyPatchsetWidget::patchsetChanged);
    if (context)
        setEditContext(context);
}

MelodyPatchsetWidget::~MelodyPatchsetWidget()
{
    // The view lets go of the model before the model goes.
    ui->patchListView->setModel(nullptr);
    delete ui;
}

void MelodyPatchsetWidget::setEditContext(EditContext* context)
{
    EditContextUser::setEditContext(context);
    if (application())
        setPatchset(application()->project().opllType());
}

void MelodyPatchsetWidget::setPatchset(OPLL::Type type)
{
    // The combo box still reports the change, so the list follows; this widget stays silent.
    const QSignalBlocker blocker(this);
    const int index = (type >= OPLL::STANDARD && type <= OPLL::OPLL_B) ? int(type) : int(OPLL::STANDARD);
    ui->patchSetComboBox->setCurrentIndex(index);
}

OPLL::Type MelodyPatchsetWidget::selectedPatchset() const
{
    return OPLL::Type(ui->patchSetComboBox->currentIndex());
}

void MelodyPatchsetWidget::patchsetChanged(int index)
{
    if (index < 0)
        return;
    m_model.setStringList(OPLL::patches(OPLL::Type(index)));
    emit changed();
}
