#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class PianoRollQuantizationDivisionDialog;
}

bool isPowerOf2(int n);

// "Set Division": the quantize grid as a note value 1/n, n a power of two from 4 to 128.
class PianoRollQuantizationDivisionDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PianoRollQuantizationDivisionDialog(QWidget* parent);
    ~PianoRollQuantizationDivisionDialog() override;

    // The last power of two the field showed, not the field's text.
    int denominator() const { return m_denominator; }
    void setDenominator(int n);

public Q_SLOTS:
    void denominatorChanged(int value);

private:
    std::unique_ptr<Ui::PianoRollQuantizationDivisionDialog> ui;
    int m_denominator = 16;
};
