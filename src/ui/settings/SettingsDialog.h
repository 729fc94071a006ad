// The "Settings" window: the four settings pages, written to the settings store together on OK.
#ifndef SETTINGS_DIALOG_H
#define SETTINGS_DIALOG_H

#include <QDialog>

namespace Ui {
class SettingsDialog;
}

class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SettingsDialog(QWidget* parent = nullptr);
    ~SettingsDialog() override;

Q_SIGNALS:
    // Once, after OK has written every value; the playback devices are rebuilt on it.
    void done();

public Q_SLOTS:
    // OK: writes the fourteen settings values, emits done() and closes.
    void accepted();
    // Shows the emulator pages while an emulator is in the layout.
    void vellophoneLayoutChanged();

private:
    Ui::SettingsDialog* ui;
};

#endif
