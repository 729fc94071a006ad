/*
 * Fills a form of spin boxes from the stored settings once, on construction, and hands out their
 * current values through the getters. Nothing here writes a setting back, so a caller that wants
 * to keep an edit has to read the getters and store the values itself.
 */
#include "ui/settings/EmulationSettingsWidget.h"

#include "settings/VellophoneStudio.h"
#include "ui_EmulationSettingsWidget.h"

#include <QSettings>

using namespace Vellophone_Studio;

EmulationSettingsWidget::EmulationSettingsWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::EmulationSettingsWidget)
{
    ui->setupUi(this);

    // The spin boxes clamp whatever is stored into their ranges.
    QSettings settings(Organization, Vellophone_Studio::Application);
    ui->bassSpinBox->setValue(settings.value(EqualizerBassKey, 0).toInt());
    ui->trebleSpinBox->setValue(settings.value(EqualizerTrebleKey, 0).toInt());
    // The second argument counts only while the key is absent; stored text that is no number reads
    // as 0 and then meets the box's range.
    ui->audioBufferSizeSpinBox->setValue(settings.value(AudioBufferSizeKey, 1024).toInt());
    ui->playbackReadBufferSizeSpinBox->setValue(settings.value(ReadBufferSizeKey, 1).toInt());
    ui->interactiveReadBufferSizeSpinBox->setValue(settings.value(InteractiveReadBufferSizeKey, 1).toInt());
}

EmulationSettingsWidget::~EmulationSettingsWidget()
{
    delete ui;
}

int EmulationSettingsWidget::bass() const
{
    return ui->bassSpinBox->value();
}

int EmulationSettingsWidget::treble() const
{
    return ui->trebleSpinBox->value();
}

int EmulationSettingsWidget::audioBufferSize() const
{
    return ui->audioBufferSizeSpinBox->value();
}

int EmulationSettingsWidget::readBufferSize() const
{
    return ui->playbackReadBufferSizeSpinBox->value();
}

int EmulationSettingsWidget::interactiveReadBufferSize() const
{
    return ui->interactiveReadBufferSizeSpinBox->value();
}

// Only the label's text and the visibility change: the hidden interactive box keeps its value, and
// interactiveReadBufferSize() still returns it.
void EmulationSettingsWidget::setDual(bool dual)
{
    ui->playbackReadBufferSizeLabel->setText(dual ? QStringLiteral("Playback read buffer size:")
                                                  : QStringLiteral("Read buffer size:"));
    ui->interactiveReadBufferSizeLabel->setVisible(dual);
    ui->interactiveReadBufferSizeSpinBox->setVisible(dual);
    ui->interactiveAudioBuffersLabel->setVisible(dual);
}
