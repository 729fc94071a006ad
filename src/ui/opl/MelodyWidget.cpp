/*
 * Binds a combo box to a channel's patch, the index in the list being the patch number.
 * fillNames() and setSettings() show state with the box's signals blocked, while a user's choice
 * runs selectionChanged(), which pushes a command. Refilling loses the selection, so doUpdate()
 * fills first and shows the settings afterwards.
 */
#include "ui/opl/MelodyWidget.h"

#include "commands/ChannelSettingsCommands.h"
#include "device/Application.h"
#include "model/MelodyChannelSettings.h"
#include "model/OPLL.h"
#include "ui_MelodyWidget.h"
#include "ui/common/EditContext.h"

#include <QSignalBlocker>

MelodyWidget::MelodyWidget(QWidget* parent, EditContext* context)
    : QWidget(parent)
    , EditContextUser(context)
    , ui(new Ui::MelodyWidget)
{
    ui->setupUi(this);
    // Filled before the connection: showing the names is no edit.
    if (application())
        fillNames();
    connect(ui->instrumentComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &MelodyWidget::selectionChanged);
}

MelodyWidget::~MelodyWidget()
{
    delete ui;
}

void MelodyWidget::fillNames()
{
    // Clearing and filling move the current index, which would otherwise be pushed as an edit.
    const QSignalBlocker blocker(ui->instrumentComboBox);
    ui->instrumentComboBox->clear();
    ui->instrumentComboBox->addItems(OPLL::patches(application()->project().opllType()));
}

void MelodyWidget::setEditContext(EditContext* context)
{
    EditContextUser::setEditContext(context);
    if (application())
        fillNames();
}

void MelodyWidget::setSettings(MelodyChannelSettings* settings)
{
    m_settings = settings;
    if (!m_settings)
        return;
    const QSignalBlocker blocker(ui->instrumentComboBox);
    ui->instrumentComboBox->setCurrentIndex(m_settings->patch());
}

void MelodyWidget::doUpdate()
{
    if (application())
        fillNames();
    if (m_settings)
        setSettings(m_settings);
}

void MelodyWidget::selectionChanged(int index)
{
    CommandHost* host = commandHost();
    // An index of -1 means that the box has no selection.
    if (!m_settings || !application() || !host || index < 0)
        return;
    // The choice is made on a copy, so the command receives both the present settings and the
    // wanted ones.
    MelodyChannelSettings chosen(*m_settings);
    chosen.setPatch(index);
    pushCommand(new EditMelodyChannelSettingsCommand(host, *m_settings, chosen));
}
