/*
 * Keeps its own copy of an envelope shape in step with four toggle buttons and a preview. A toggle
 * by the user writes one flag of the copy and runs edited(), which repaints the preview and emits
 * changed(). set() replaces the whole copy without emitting.
 */
#include "ui/psg/SSGEnvelopeShapeWidget.h"

#include "ui_SSGEnvelopeShapeWidget.h"

#include <QSignalBlocker>

SSGEnvelopeShapeWidget::SSGEnvelopeShapeWidget(QWidget* parent)
    : QWidget(parent)
    , _ui(std::make_unique<Ui::SSGEnvelopeShapeWidget>())
{
    _ui->setupUi(this);
    // The display keeps the address of the member, so one call is enough: later shapes are written
    // into the same object.
    _ui->displayWidget->setSettings(&_settings);
    connect(_ui->contButton, &QPushButton::toggled, this, &SSGEnvelopeShapeWidget::contToggled);
    connect(_ui->attButton, &QPushButton::toggled, this, &SSGEnvelopeShapeWidget::attToggled);
    connect(_ui->altButton, &QPushButton::toggled, this, &SSGEnvelopeShapeWidget::altToggled);
    connect(_ui->holdButton, &QPushButton::toggled, this, &SSGEnvelopeShapeWidget::holdToggled);
}

SSGEnvelopeShapeWidget::~SSGEnvelopeShapeWidget() = default;

void SSGEnvelopeShapeWidget::set(const SSGEnvelopeSettings& settings)
{
    _settings = settings;
    // All four buttons are blocked before the first is set, or a toggle would emit changed() while
    // the others still show the old shape.
    const QSignalBlocker cont(_ui->contButton);
    const QSignalBlocker att(_ui->attButton);
    const QSignalBlocker alt(_ui->altButton);
    const QSignalBlocker hold(_ui->holdButton);
    _ui->contButton->setChecked(settings.cont());
    _ui->attButton->setChecked(settings.att());
    _ui->altButton->setChecked(settings.alt());
    _ui->holdButton->setChecked(settings.hold());
    // The blocked toggles do not reach edited(), so the repaint is asked for here.
    _ui->displayWidget->update();
}

void SSGEnvelopeShapeWidget::contToggled(bool enabled)
{
    _settings.setCont(enabled);
    edited();
}

void SSGEnvelopeShapeWidget::attToggled(bool enabled)
{
    _settings.setAtt(enabled);
    edited();
}

void SSGEnvelopeShapeWidget::altToggled(bool enabled)
{
    _settings.setAlt(enabled);
    edited();
}

void SSGEnvelopeShapeWidget::holdToggled(bool enabled)
{
    _settings.setHold(enabled);
    edited();
}

void SSGEnvelopeShapeWidget::edited()
{
    _ui->displayWidget->update();
    emit changed();
}
