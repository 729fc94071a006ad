// The "VGM Device Profile" page: the target device and the profile compiled for it.
#ifndef PROFILE_SETTINGS_WIDGET_H
#define PROFILE_SETTINGS_WIDGET_H

#include "settings/VellophoneStudio.h"

#include <QString>
#include <QWidget>

namespace Ui {
class ProfileSettingsWidget;
}

class ProfileSettingsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ProfileSettingsWidget(QWidget* parent = nullptr);
    ~ProfileSettingsWidget() override;

    // The stored name of the selected device ("lumen" with none selected).
    QString device() const;
    // From the strategy shown and the three boxes, hidden ones included.
    Vellophone_Studio::Profile profile() const;

public Q_SLOTS:
    // Shows the switches that the selected device and strategy leave open.
    void comboBoxChanged(int);
    // Loads the selected device's preset and the strategies it offers.
    void deviceComboBoxChanged(int);

private:
    Ui::ProfileSettingsWidget* ui;
};

#endif
