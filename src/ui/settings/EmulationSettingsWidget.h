// The "Emulation Adjustments" page: the emulator's equalizer and its buffer sizes.
#ifndef EMULATION_SETTINGS_WIDGET_H
#define EMULATION_SETTINGS_WIDGET_H

#include <QWidget>

namespace Ui {
class EmulationSettingsWidget;
}

class EmulationSettingsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit EmulationSettingsWidget(QWidget* parent = nullptr);
    ~EmulationSettingsWidget() override;

    int bass() const;
    int treble() const;
    // Frames per buffer of the audio output stream.
    int audioBufferSize() const;
    // In audio buffers.
    int readBufferSize() const;
    int interactiveReadBufferSize() const;

    // The two-emulator form names the first read buffer "playback" and shows the interactive one.
    void setDual(bool dual);

private:
    Ui::EmulationSettingsWidget* ui;
};

#endif
