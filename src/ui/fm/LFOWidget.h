#pragma once

#include <QWidget>

namespace Ui {
class LFOWidget;
}

// Chooses the chip-wide LFO mode: 0 off, 1-8 the eight rates. It only shows and reports the choice; the owner
// turns a change into a command.
class LFOWidget : public QWidget
{
    Q_OBJECT

public:
    explicit LFOWidget(QWidget* parent = nullptr);
    ~LFOWidget() override;

    int setting() const;
    // Shows a mode without reporting a change.
    void set(int mode);

signals:
    void changed();

private slots:
    void modeComboBoxCurrentIndexChanged(int index);

private:
    Ui::LFOWidget* ui;
};
