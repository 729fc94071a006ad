#pragma once

#include "ui/common/EditContext.h"

#include <QWidget>

class LED;
class OPNOperatorSettings;

namespace Ui {
class OPNOperatorWidget;
}

// Edits one operator of a YM2612 patch: the six envelope values, MUL, DT, RS and AM. Every change is
// pushed as a command; the controls move only when the editor shows the settings again (setSettings), so
// what is on screen is always what the project holds.
class OPNOperatorWidget : public QWidget, public EditContextUser
{
    Q_OBJECT

public:
    explicit OPNOperatorWidget(QWidget* parent = nullptr);
    ~OPNOperatorWidget() override;

    // Not owned: points into the channel's patch. Shows the values without pushing anything.
    void setSettings(OPNOperatorSettings* settings);
    OPNOperatorSettings* settings() const { return m_settings; }

    // The DT combo index that shows a stored DT code (the chip's 0 and 4 both mean no detune).
    int dtToIndex(int dt) const;

protected:
    void changeEvent(QEvent* event) override;

private Q_SLOTS:
    void arDialChanged(int value);
    void t1lDialChanged(int value);
    void d1rDialChanged(int value);
    void t2lDialChanged(int value);
    void d2rDialChanged(int value);
    void rrDialChanged(int value);
    void mulChanged(int idx);
    void dtChanged(int idx);
    void rsDialChanged(int value);
    void amLedClicked(bool);
    void resetEnvelopeSettings();

private:
    // Pushes the changed copy of the operator; nothing without an application, a window or settings.
    void push(const OPNOperatorSettings& changed);
    // Gives the value labels a fixed size that holds any value in the current font.
    void fitValueLabels();

    Ui::OPNOperatorWidget* ui;
    LED* amLed;
    OPNOperatorSettings* m_settings = nullptr;
};
