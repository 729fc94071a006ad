#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class PianoRollVelocityDialog;
}

// "Edit Velocity": collects an operation and its value; the piano roll applies them to the notes.
class PianoRollVelocityDialog : public QDialog
{
    Q_OBJECT

public:
    enum Operation { SET = 0, SCALE = 1, ADD = 2 };

    explicit PianoRollVelocityDialog(QWidget* parent);
    ~PianoRollVelocityDialog() override;

    // SET when nothing is checked.
    Operation operation() const;
    int value() const;
    double doubleValue() const;
    // Checks the operation's button and shows its field; the values stay as they are.
    void setOperation(Operation operation);
    void setValue(int value);

public Q_SLOTS:
    void radioButtonClicked(bool checked);

private:
    std::unique_ptr<Ui::PianoRollVelocityDialog> ui;
};
