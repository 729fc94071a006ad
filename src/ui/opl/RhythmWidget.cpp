/*
 * Shows a rhythm channel's instrument in a combo box and turns a new choice into an undo command.
 * setSettings() fills the box with its signals blocked, so that only a choice made afterwards
 * reaches selectionChanged().
 */
#include "ui/opl/RhythmWidget.h"

#include "commands/ChannelSettingsCommands.h"
#include "device/Application.h"
#include "model/RhythmChannelSettings.h"
#include "ui_RhythmWidget.h"
#include "ui/common/EditContext.h"

#include <QSignalBlocker>

RhythmWidget::RhythmWidget(QWidget* parent, EditContext* context)
    : QWidget(parent)
    , EditContextUser(context)
    , ui(new Ui::RhythmWidget)
{
    ui->setupUi(this);
    connect(ui->instrumentComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &RhythmWidget::selectionChanged);
}

RhythmWidget::~RhythmWidget()
{
    delete ui;
}

void RhythmWidget::setSettings(RhythmChannelSettings* settings)
{
    m_settings = settings;
    if (!m_settings)
        return;
    const QSignalBlocker blocker(ui->instrumentComboBox);
    // The instrument's enum value serves as the combo box index, and selectionChanged() casts it
    // back, so both orders must agree.
    ui->instrumentComboBox->setCurrentIndex(m_settings->instrument());
}

void RhythmWidget::doUpdate()
{
    if (m_settings)
        setSettings(m_settings);
}

void RhythmWidget::selectionChanged(int index)
{
    CommandHost* host = commandHost();
    // The index is -1 when the box has no current entry, which names no instrument.
    if (!m_settings || !application() || !host || index < 0)
        return;
    // The choice goes into a copy; the channel itself is left for the command to change.
    RhythmChannelSettings chosen(*m_settings);
    chosen.setInstrument(RhythmChannelSettings::Instrument(index));
    pushCommand(new EditRhythmChannelSettingsCommand(host, *m_settings, chosen));
}
