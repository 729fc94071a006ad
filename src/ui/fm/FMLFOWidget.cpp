/*
 * Turns slider drags into commands and shows the channel's stored values. Each handler copies the
 * whole settings, changes one of the two values and leaves the comparison and the command to push.
 */
#include "ui/fm/FMLFOWidget.h"

#include "ui_FMLFOWidget.h"

#include "commands/ChannelSettingsCommands.h"
#include "device/Application.h"
#include "model/LFOSettings.h"
#include "ui/common/EditContext.h"

FMLFOWidget::FMLFOWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::FMLFOWidget)
{
    ui->setupUi(this);
    ui->amsSlider->setAccessibleName(tr("AMS"));
    ui->fmsSlider->setAccessibleName(tr("FMS"));
    // Connecting valueChanged instead would make setSettings push commands, unless it blocked the
    // sliders' signals.
    connect(ui->amsSlider, &QSlider::sliderMoved, this, &FMLFOWidget::amsSliderChanged);
    connect(ui->fmsSlider, &QSlider::sliderMoved, this, &FMLFOWidget::fmsSliderChanged);
}

FMLFOWidget::~FMLFOWidget()
{
    delete ui;
}

void FMLFOWidget::setSettings(LFOSettings* lfoSettings)
{
    // Null turns the handlers off and leaves the sliders where they were.
    settings = lfoSettings;
    if (!settings)
        return;
    // Setting a value emits no sliderMoved: nothing is pushed.
    ui->amsSlider->setValue(settings->ams());
    ui->fmsSlider->setValue(settings->fms());
}

void FMLFOWidget::push(const LFOSettings& changed)
{
    CommandHost* host = commandHost();
    // A drag step that lands on the stored value pushes nothing.
    if (!host || !settings || changed == *settings)
        return;
    pushCommand(new EditLFOSettingsCommand(host, *settings, changed));
}

void FMLFOWidget::amsSliderChanged(int value)
{
    if (!settings)
        return;
    LFOSettings changed = *settings;
    changed.setAMS(value);
    push(changed);
}

void FMLFOWidget::fmsSliderChanged(int value)
{
    if (!settings)
        return;
    LFOSettings changed = *settings;
    changed.setFMS(value);
    push(changed);
}
