#include "ui/opl/MelodyWidget.h"

#include "commands/ChannelSettingsCommands.h"
#include "device/Application.h"
#include "model/MelodyChannelSettings.h"
#include "model/OPLL.h"
#include "ui/common/CommandHostOf.h"
#include "ui_MelodyWidget.h"

#include <QSignalBlocker>

MelodyWidget::MelodyWidget(QWidget* parent, Application* application)
    : QWidget(parent)
    , ui(new Ui::MelodyWidget)
    , m_application(application)
{
    ui->setupUi(this);
    // Filled before the connection: showing the names is no edit.
    if (m_application)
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
    const QSignalBlocker blocker(ui->instrumentComboBox);
    ui->instrumentComboBox->clear();
    ui->instrumentComboBox->addItems(OPLL::patches(m_application->project().opllType()));
}

void MelodyWidget::setApplication(Application* application)
{
    m_application = application;
    if (m_application)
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
    if (m_application)
        fillNames();
    if (m_settings)
        setSettings(m_settings);
}

void MelodyWidget::selectionChanged(int index)
{
    CommandHost* host = m_host ? m_host : commandHostOf(this);
    if (!m_settings || !m_application || !host || index < 0)
        return;
    MelodyChannelSettings chosen(*m_settings);
    chosen.setPatch(index);
    m_application->undoStack()->push(new EditMelodyChannelSettingsCommand(host, *m_settings, chosen));
}
