// The "Emulator Output Device" page: the audio device the emulator plays on, by name; with none found, why
// the list is empty.
#ifndef EMULATOR_OUTPUT_DEVICE_SETTINGS_WIDGET_H
#define EMULATOR_OUTPUT_DEVICE_SETTINGS_WIDGET_H

#include <QString>
#include <QWidget>

namespace Ui {
class EmulatorOutputDeviceSettingsWidget;
}

class EmulatorOutputDeviceSettingsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit EmulatorOutputDeviceSettingsWidget(QWidget* parent = nullptr);
    ~EmulatorOutputDeviceSettingsWidget() override;

    // Empty when no device is listed.
    QString outputDevice() const;
    // Lists the devices again and selects the stored one again.
    void doUpdate();

private:
    void listDevices();

    Ui::EmulatorOutputDeviceSettingsWidget* ui;
};

#endif
