/*
 * Shows three flags of an SSG channel as lamps and turns a click on one into a command. The click
 * handler flips the lamp, copies the stored settings, takes the lamp's state into the copy and
 * hands it to push(). push() sends the old and new settings, or sets the lamps back from the
 * stored flags when there is nothing to send.
 */
#include "ui/psg/SSGWidget.h"

#include "ui_SSGWidget.h"

#include "commands/ChannelSettingsCommands.h"
#include "device/Application.h"
#include "model/SSGChannelSettings.h"
#include "ui/common/EditContext.h"

SSGWidget::SSGWidget(QWidget* parent, EditContext* context)
    : QWidget(parent)
    , EditContextUser(context)
    , _ui(std::make_unique<Ui::SSGWidget>())
{
    _ui->setupUi(this);
    connect(_ui->toneLed, &LED::clicked, this, &SSGWidget::toneLEDClicked);
    connect(_ui->noiseLed, &LED::clicked, this, &SSGWidget::noiseLEDClicked);
    connect(_ui->envLed, &LED::clicked, this, &SSGWidget::envLEDClicked);
}

SSGWidget::~SSGWidget() = default;

void SSGWidget::setSettings(SSGChannelSettings* settings)
{
    // Not owned: the pointer is read again on each click and refresh, so the settings must live
    // until another pointer is set.
    _settings = settings;
    if (!settings)
        return;
    _ui->toneLed->setOn(settings->tone());
    _ui->noiseLed->setOn(settings->noise());
    _ui->envLed->setOn(settings->envelope());
}

void SSGWidget::doUpdate()
{
    if (_settings)
        setSettings(_settings);
}

void SSGWidget::toneLEDClicked(bool shift)
{
    Q_UNUSED(shift);
    if (!_settings)
        return;
    // The lamp decides the new value, so the user gets the opposite of what was on show, whatever
    // the stored flag says.
    _ui->toneLed->setOn(!_ui->toneLed->on());
    // Copied at click time, so the other flags go into the command as they are stored.
    SSGChannelSettings edited(*_settings);
    edited.setTone(_ui->toneLed->on());
    push(edited);
}

void SSGWidget::noiseLEDClicked(bool shift)
{
    Q_UNUSED(shift);
    if (!_settings)
        return;
    _ui->noiseLed->setOn(!_ui->noiseLed->on());
    SSGChannelSettings edited(*_settings);
    edited.setNoise(_ui->noiseLed->on());
    push(edited);
}

void SSGWidget::envLEDClicked(bool shift)
{
    Q_UNUSED(shift);
    if (!_settings)
        return;
    _ui->envLed->setOn(!_ui->envLed->on());
    SSGChannelSettings edited(*_settings);
    edited.setEnvelope(_ui->envLed->on());
    push(edited);
}

void SSGWidget::push(const SSGChannelSettings& edited)
{
    // A lamp that showed a stale state can ask for what is already stored: that is no edit.
    if (!editContext() || edited == *_settings) {
        // The click has already flipped the lamp; this puts the stored state back on show.
        doUpdate();
        return;
    }
    pushCommand(new EditSSGChannelSettingsCommand(commandHost(), *_settings, edited));
}
