#include "ui/pianoroll/PianoRollQuantizationDivisionDialog.h"

#include "ui_PianoRollQuantizationDivisionDialog.h"

#include <QPushButton>

bool isPowerOf2(int n)
{
    // Zero passes the bit test but is no division; the field never holds it.
    return n > 0 && (n & (n - 1)) == 0;
}

PianoRollQuantizationDivisionDialog::PianoRollQuantizationDivisionDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::PianoRollQuantizationDivisionDialog>())
{
    ui->setupUi(this);
    connect(ui->denominatorSpinBox, qOverload<int>(&QSpinBox::valueChanged), this,
            &PianoRollQuantizationDivisionDialog::denominatorChanged);
}

PianoRollQuantizationDivisionDialog::~PianoRollQuantizationDivisionDialog() = default;

void PianoRollQuantizationDivisionDialog::setDenominator(int n)
{
    ui->denominatorSpinBox->setValue(n);
}

void PianoRollQuantizationDivisionDialog::denominatorChanged(int value)
{
    // The Ok button by its role: the first button of the box is Cancel on some platforms.
    QPushButton* ok = ui->buttonBox->button(QDialogButtonBox::Ok);
    const bool accepted = isPowerOf2(value);
    if (accepted)
        m_denominator = value;
    if (ok)
        ok->setEnabled(accepted);
}
