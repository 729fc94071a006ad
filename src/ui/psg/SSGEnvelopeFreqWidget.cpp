/*
 * Pairs a spin box for the envelope period with a label showing the frequency. A user's change
 * runs freqChanged(), which writes the label and emits changed(), while set() blocks that signal
 * and writes the label itself.
 */
#include "ui/psg/SSGEnvelopeFreqWidget.h"

#include "ui/psg/SSGFrequency.h"
#include "ui_SSGEnvelopeFreqWidget.h"

#include <QSignalBlocker>

SSGEnvelopeFreqWidget::SSGEnvelopeFreqWidget(QWidget* parent)
    : QWidget(parent)
    , _ui(std::make_unique<Ui::SSGEnvelopeFreqWidget>())
{
    _ui->setupUi(this);
    connect(_ui->freqSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this, &SSGEnvelopeFreqWidget::freqChanged);
}

SSGEnvelopeFreqWidget::~SSGEnvelopeFreqWidget() = default;

int SSGEnvelopeFreqWidget::setting() const
{
    return _ui->freqSpinBox->value();
}

void SSGEnvelopeFreqWidget::set(int value)
{
    {
        const QSignalBlocker blocker(_ui->freqSpinBox);
        _ui->freqSpinBox->setValue(value);
    }
    // Read back from the spin box, which clamps the value to its range.
    _ui->freqLabel->setText(ssgEnvelopeFrequencyText(_ui->freqSpinBox->value()));
}

void SSGEnvelopeFreqWidget::freqChanged(int value)
{
    _ui->freqLabel->setText(ssgEnvelopeFrequencyText(value));
    emit changed();
}
