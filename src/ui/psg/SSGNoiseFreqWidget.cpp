/*
 * Pairs a spin box for the noise period with a label showing the frequency. A user's change runs
 * freqChanged(), which writes the label and emits changed(), while set() blocks that signal and
 * writes the label itself.
 */
#include "ui/psg/SSGNoiseFreqWidget.h"

#include "ui/psg/SSGFrequency.h"
#include "ui_SSGNoiseFreqWidget.h"

#include <QSignalBlocker>

SSGNoiseFreqWidget::SSGNoiseFreqWidget(QWidget* parent)
    : QWidget(parent)
    , _ui(std::make_unique<Ui::SSGNoiseFreqWidget>())
{
    _ui->setupUi(this);
    connect(_ui->freqSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), this, &SSGNoiseFreqWidget::freqChanged);
}

SSGNoiseFreqWidget::~SSGNoiseFreqWidget() = default;

int SSGNoiseFreqWidget::setting() const
{
    return _ui->freqSpinBox->value();
}

void SSGNoiseFreqWidget::set(int value)
{
    {
        const QSignalBlocker blocker(_ui->freqSpinBox);
        _ui->freqSpinBox->setValue(value);
    }
    // The spin box clamps to its range, so the label uses the value it kept, not the one passed
    // in.
    _ui->freqLabel->setText(ssgNoiseFrequencyText(_ui->freqSpinBox->value()));
}

void SSGNoiseFreqWidget::freqChanged(int value)
{
    _ui->freqLabel->setText(ssgNoiseFrequencyText(value));
    emit changed();
}
