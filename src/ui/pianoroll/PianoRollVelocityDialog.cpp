/*
 * Keeps no state of its own: the checked radio button is the operation, and the two spin boxes
 * hold the integer and the fractional value. Choosing an operation, by click or through
 * setOperation(), also picks the page of the stacked widget: page 1 for SCALE, page 0 for SET and
 * ADD, which share the integer field.
 */
#include "ui/pianoroll/PianoRollVelocityDialog.h"

#include "ui_PianoRollVelocityDialog.h"

PianoRollVelocityDialog::PianoRollVelocityDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::PianoRollVelocityDialog>())
{
    ui->setupUi(this);
    connect(ui->setRadioButton, &QRadioButton::clicked, this, &PianoRollVelocityDialog::radioButtonClicked);
    connect(ui->scaleRadioButton, &QRadioButton::clicked, this, &PianoRollVelocityDialog::radioButtonClicked);
    connect(ui->addRadioButton, &QRadioButton::clicked, this, &PianoRollVelocityDialog::radioButtonClicked);
}

PianoRollVelocityDialog::~PianoRollVelocityDialog() = default;

PianoRollVelocityDialog::Operation PianoRollVelocityDialog::operation() const
{
    if (ui->setRadioButton->isChecked())
        return SET;
    if (ui->scaleRadioButton->isChecked())
        return SCALE;
    if (ui->addRadioButton->isChecked())
        return ADD;
    return SET;
}

int PianoRollVelocityDialog::value() const
{
    return ui->valueSpinBox->value();
}

double PianoRollVelocityDialog::doubleValue() const
{
    return ui->valueDoubleSpinBox->value();
}

void PianoRollVelocityDialog::setOperation(Operation operation)
{
    switch (operation) {
    case SET:
        ui->setRadioButton->setChecked(true);
        ui->stackedWidget->setCurrentIndex(0);
        break;
    case SCALE:
        ui->scaleRadioButton->setChecked(true);
        ui->stackedWidget->setCurrentIndex(1);
        break;
    case ADD:
        ui->addRadioButton->setChecked(true);
        ui->stackedWidget->setCurrentIndex(0);
        break;
    }
}

void PianoRollVelocityDialog::setValue(int value)
{
    ui->valueSpinBox->setValue(value);
}

void PianoRollVelocityDialog::radioButtonClicked(bool)
{
    ui->stackedWidget->setCurrentIndex(ui->scaleRadioButton->isChecked() ? 1 : 0);
    // A click on ADD starts from 0, so a velocity left over from SET is not added by mistake.
    // setOperation() leaves the value alone, because setChecked() does not emit clicked.
    if (ui->addRadioButton->isChecked())
        ui->valueSpinBox->setValue(0);
}
