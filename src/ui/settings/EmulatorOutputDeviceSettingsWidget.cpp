#include "ui/settings/EmulatorOutputDeviceSettingsWidget.h"

#include "device/AudioOutput.h"
#include "settings/VellophoneStudio.h"
#include "ui_EmulatorOutputDeviceSettingsWidget.h"

#include <QSettings>
#include <QSignalBlocker>

using namespace Vellophone_Studio;

EmulatorOutputDeviceSettingsWidget::EmulatorOutputDeviceSettingsWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::EmulatorOutputDeviceSettingsWidget)
{
    ui->setupUi(this);
    listDevices();
}

EmulatorOutputDeviceSettingsWidget::~EmulatorOutputDeviceSettingsWidget()
{
    delete ui;
}

QString EmulatorOutputDeviceSettingsWidget::outputDevice() const
{
    return ui->outputDeviceComboBox->currentText();
}

void EmulatorOutputDeviceSettingsWidget::doUpdate()
{
    const QSignalBlocker blocker(ui->outputDeviceComboBox);
    ui->outputDeviceComboBox->clear();
    listDevices();
}

void EmulatorOutputDeviceSettingsWidget::listDevices()
{
    // The page leaves the audio output as it found it: while an emulator plays it is running and is only
    // read; otherwise the library is brought up for the listing and shut down again.
    AudioOutput<short>* output = AudioOutput<short>::instance();
    const bool wasInited = output->isInited();
    if (!wasInited)
        output->init();

    // Only devices that can play: a microphone would open no output stream.
    for (const std::string& name : output->outputDevices())
        ui->outputDeviceComboBox->addItem(QString::fromStdString(name));

    const QString fallback = QString::fromStdString(output->defaultDevice());
    const QSettings settings(Organization, Vellophone_Studio::Application);
    const int stored = ui->outputDeviceComboBox->findText(settings.value(OutputDeviceKey, fallback).toString(),
                                                          Qt::MatchExactly);
    if (stored >= 0)
        ui->outputDeviceComboBox->setCurrentIndex(stored);
    // An empty list says why.
    ui->noDeviceLabel->setVisible(ui->outputDeviceComboBox->count() == 0);

    // An output that failed to start for the application still has its producers: the application holds
    // it, so it must not be deleted under it.
    if (!wasInited && output->isInited() && !output->isOpen() && !output->producerA() && !output->producerB())
        output->destroy();
}
