#include "ui/fm/LFOWidget.h"

#include "ui_LFOWidget.h"

#include <QSignalBlocker>

LFOWidget::LFOWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::LFOWidget)
{
    ui->setupUi(this);
    ui->modeComboBox->setAccessibleName(tr("LFO"));
    connect(ui->modeComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &LFOWidget::modeComboBoxCurrentIndexChanged);
}

LFOWidget::~LFOWidget()
{
    delete ui;
}

int LFOWidget::setting() const
{
    return ui->modeComboBox->currentIndex();
}

void LFOWidget::set(int mode)
{
    const QSignalBlocker blocker(ui->modeComboBox);
    // A mode out of range (a damaged file) shows no entry rather than a wrong one.
    ui->modeComboBox->setCurrentIndex(mode >= 0 && mode < ui->modeComboBox->count() ? mode : -1);
}

void LFOWidget::modeComboBoxCurrentIndexChanged(int)
{
    emit changed();
}
