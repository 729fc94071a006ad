/*
 * Binds two combo boxes to the noise settings of one channel. A pick copies the stored settings,
 * changes one field of the copy and hands it to push(), which sends a command holding the old and
 * new values or, when there is nothing to send, shows the stored values again. The boxes are
 * filled with their signals blocked, so a refresh does not come back as a pick.
 */
#include "ui/psg/NoiseWidget.h"

#include "ui_NoiseWidget.h"

#include "commands/ChannelSettingsCommands.h"
#include "device/Application.h"
#include "model/NoiseChannelSettings.h"
#include "ui/common/EditContext.h"

#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOption>

NoiseWidget::NoiseWidget(QWidget* parent, EditContext* context)
    : QWidget(parent)
    , EditContextUser(context)
    , _ui(std::make_unique<Ui::NoiseWidget>())
{
    _ui->setupUi(this);
    connect(_ui->typeComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &NoiseWidget::typeChanged);
    connect(_ui->rateComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &NoiseWidget::shiftRateChanged);
}

NoiseWidget::~NoiseWidget() = default;

void NoiseWidget::setSettings(NoiseChannelSettings* settings)
{
    _settings = settings;
    if (!settings)
        return;
    {
        // Without the blocker a changed index would run typeChanged() in the middle of a refresh.
        const QSignalBlocker blocker(_ui->typeComboBox);
        _ui->typeComboBox->setCurrentIndex(int(settings->noiseType()));
    }
    const QSignalBlocker blocker(_ui->rateComboBox);
    _ui->rateComboBox->setCurrentIndex(int(settings->shiftRate()));
}

void NoiseWidget::doUpdate()
{
    if (_settings)
        setSettings(_settings);
}

void NoiseWidget::typeChanged(int idx)
{
    if (!_settings)
        return;
    NoiseChannelSettings edited(*_settings);
    // An index other than 0 or 1, such as the -1 of a box with no current item, leaves the copy
    // equal to the stored settings, and push() then only refreshes.
    if (idx == 0)
        edited.setNoiseType(NoiseChannelSettings::PERIODIC);
    else if (idx == 1)
        edited.setNoiseType(NoiseChannelSettings::WHITE);
    push(edited);
}

void NoiseWidget::shiftRateChanged(int idx)
{
    if (!_settings)
        return;
    NoiseChannelSettings edited(*_settings);
    // The index is cast straight to the enum, so the rows must stand in the order of its values.
    if (idx >= 0 && idx <= 2)
        edited.setShiftRate(NoiseChannelSettings::ShiftRate(idx));
    push(edited);
}

void NoiseWidget::push(const NoiseChannelSettings& edited)
{
    // A pick that stores what is already there is no edit.
    if (!editContext() || edited == *_settings) {
        // Without an edit context the pick cannot be stored, so the box goes back to the stored
        // value.
        doUpdate();
        return;
    }
    pushCommand(new EditNoiseChannelSettingsCommand(commandHost(), *_settings, edited));
}

void NoiseWidget::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
