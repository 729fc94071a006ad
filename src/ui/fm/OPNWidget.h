#pragma once

#include "ui/common/EditContext.h"

#include <QWidget>

class FMChannelSettings;

namespace Ui {
class OPNWidget;
}

// The editor of one YM2612 patch (an FM channel's settings): four operator editors, each beside its number,
// top to bottom as operators 1 to 4 as the algorithm diagram numbers them (the chip's register order
// 1, 3, 2, 4 is the compiler's business), the LFO sensitivities, the algorithm picker and an on-screen
// keyboard to hear the patch. Every change goes through an edit command; .opn patch files are opened,
// saved and dropped here.
class OPNWidget : public QWidget, public EditContextUser
{
    Q_OBJECT

public:
    explicit OPNWidget(QWidget* parent = nullptr, EditContext* context = nullptr);
    ~OPNWidget() override;

    // The operators, LFO and algorithm editors edit through the same context.
    void setEditContext(EditContext* context) override;

    // Not owned: the channel's patch. Shows it without any child pushing a command.
    void setSettings(FMChannelSettings* settings);
    FMChannelSettings* settings() const { return m_settings; }
    // Shows the patch's current values again.
    void doUpdate();

    // Shows a key held or released on the keyboard without reporting it (keys from a MIDI keyboard).
    void pressKey(int key);
    void releaseKey(int key);

    // Replaces the patch with the file's as one undoable step. A file that cannot be read changes nothing;
    // either way the status line says what happened. False on failure.
    bool openFile(const QString& path);
    // Writes the patch to the file whole or not at all; the status line says which. False on failure.
    bool saveFile(const QString& path);

Q_SIGNALS:
    void keyPressed(char key, int velocity);
    void keyReleased(char key);

public Q_SLOTS:
    void newTriggered();
    void openTriggered();
    void saveTriggered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setStatusMessage(const QString& text);

    Ui::OPNWidget* ui;
    FMChannelSettings* m_settings = nullptr;
};
