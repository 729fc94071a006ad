/*
 * Edits the volume of whichever settings object is bound and passes both button clicks on as
 * signals. A dial movement runs through volumeChanged, which writes the settings before
 * volumeEdited goes out, so receivers find the new value in place.
 */
#include "ui/pianoroll/SettingsChangeFooterWidget.h"

#include "ui_SettingsChangeFooterWidget.h"

#include "model/ChannelSettings.h"

#include <QSignalBlocker>

SettingsChangeFooterWidget::SettingsChangeFooterWidget(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::SettingsChangeFooterWidget>())
{
    ui->setupUi(this);
    connect(ui->volumeDial, &QDial::valueChanged, this, &SettingsChangeFooterWidget::volumeChanged);
    connect(ui->removeButton, &QPushButton::clicked, this, &SettingsChangeFooterWidget::removeClicked);
    connect(ui->doneButton, &QPushButton::clicked, this, &SettingsChangeFooterWidget::doneClicked);
}

SettingsChangeFooterWidget::~SettingsChangeFooterWidget() = default;

void SettingsChangeFooterWidget::setSettings(ChannelSettings* settings)
{
    // Stored before the null test, so that unbinding really drops the old pointer.
    m_settings = settings;
    if (!settings)
        return;
    // Showing a value is no edit: the dial's report would write the same volume back and mark the project.
    const QSignalBlocker blocker(ui->volumeDial);
    ui->volumeDial->setValue(settings->volume());
    // With its signals blocked the dial doesn't reach volumeChanged, so the label is set here.
    ui->volumeValueLabel->setText(QString::number(ui->volumeDial->value()));
}

void SettingsChangeFooterWidget::volumeChanged(int volume)
{
    ui->volumeValueLabel->setText(QString::number(volume));
    if (!m_settings)
        return;
    m_settings->setVolume(volume);
    emit volumeEdited();
}
