#pragma once

#include "model/OPLOperatorSettings.h"

#include <QWidget>

namespace Ui {
class OPLOperatorWidget;
}

// The controls of one YM2413 operator. It edits a copy of its own and reports each change; the owner
// turns the change into a command and shows the result with set().
class OPLOperatorWidget : public QWidget
{
    Q_OBJECT

public:
    explicit OPLOperatorWidget(QWidget* parent = nullptr);
    ~OPLOperatorWidget() override;

    // Shows an operator without reporting a change.
    void set(const OPLOperatorSettings& settings);
    // The widget's copy, with the user's edits.
    const OPLOperatorSettings& settings() const { return m_settings; }

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void envTypeChanged(int index);
    void arDialChanged(int value);
    void drDialChanged(int value);
    void slDialChanged(int value);
    void rrDialChanged(int value);
    void multiDialChanged(int value);
    void kslDialChanged(int value);
    void amChanged();
    void vibChanged();
    void ksrChanged();
    void dChanged();
    // Puts the envelope back to the operator's default, keeping the total level the tone gives it.
    void resetTriggered();

private:
    Ui::OPLOperatorWidget* ui;
    OPLOperatorSettings m_settings;
};
