/*
 * Edits travel in a circle: a button or the dial copies the settings, changes one value and hands
 * the copy to push, which wraps it in a command. The handlers do not write to the settings
 * themselves. setSettings carries values the other way, from the settings into the controls.
 */
#include "ui/fm/AlgorithmWidget.h"

#include "ui_AlgorithmWidget.h"

#include "commands/ChannelSettingsCommands.h"
#include "device/Application.h"
#include "model/AlgorithmSettings.h"
#include "ui/common/EditContext.h"

#include <QCommonStyle>
#include <QSignalBlocker>

#include <algorithm>

AlgorithmWidget::AlgorithmWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::AlgorithmWidget)
{
    ui->setupUi(this);
    ui->prevButton->setEnabled(false);
    // Qt's own arrows, whatever style the application runs in.
    const QCommonStyle commonStyle;
    // The icons are returned by value, so they outlive the local style object.
    ui->prevButton->setIcon(commonStyle.standardIcon(QStyle::SP_ArrowLeft));
    ui->nextButton->setIcon(commonStyle.standardIcon(QStyle::SP_ArrowRight));
    ui->prevButton->setAccessibleName(tr("Previous algorithm"));
    ui->nextButton->setAccessibleName(tr("Next algorithm"));
    ui->fbDial->setAccessibleName(tr("FB"));
    ui->algorithmLabel->setAccessibleDescription(tr("Algorithm"));

    connect(ui->prevButton, &QPushButton::clicked, this, &AlgorithmWidget::prevAlgorithm);
    connect(ui->nextButton, &QPushButton::clicked, this, &AlgorithmWidget::nextAlgorithm);
    connect(ui->fbDial, &QDial::valueChanged, this, &AlgorithmWidget::feedbackDialChanged);
}

AlgorithmWidget::~AlgorithmWidget()
{
    delete ui;
}

void AlgorithmWidget::setSettings(AlgorithmSettings* algorithmSettings)
{
    // The pointer is kept, so the settings must outlive its use here. Null leaves the controls as
    // they were and makes the handlers do nothing.
    m_settings = algorithmSettings;
    if (!m_settings)
        return;
    const int algorithm = m_settings->algorithm();
    const int feedback = m_settings->feedback();
    // A damaged file may hold a number outside 0-7: the diagram then shows nothing, and the buttons
    // lead back into the range.
    ui->prevButton->setEnabled(algorithm > 0);
    ui->nextButton->setEnabled(algorithm < kLastAlgorithm);
    ui->displayWidget->setAlgorithm(algorithm);
    // Clamped before the cast, as a large number would not fit a char: 300 reaches the diagram as
    // 7, while the label still shows 300.
    ui->displayWidget->setFeedback(static_cast<char>(std::clamp(feedback, 0, 7)));
    ui->algorithmLabel->setText(QString::number(algorithm));
    {
        // Without the blocker, merely showing a value would run feedbackDialChanged, and a value
        // the dial cut to its own range would be pushed as an edit.
        const QSignalBlocker blocker(ui->fbDial);
        ui->fbDial->setValue(feedback);
    }
    ui->fbValueLabel->setText(QString::number(feedback));
}

void AlgorithmWidget::push(const AlgorithmSettings& changed)
{
    CommandHost* host = commandHost();
    // An unchanged copy pushes no command, so it leaves no empty undo step.
    if (!host || !m_settings || changed == *m_settings)
        return;
    pushCommand(new EditAlgorithmSettingsCommand(host, *m_settings, changed));
}

void AlgorithmWidget::prevAlgorithm()
{
    if (!m_settings)
        return;
    AlgorithmSettings changed = *m_settings;
    // The clamp also brings a stray number back: from 9 this gives 7, not 8.
    changed.setAlgorithm(std::clamp(m_settings->algorithm() - 1, 0, kLastAlgorithm));
    push(changed);
}

void AlgorithmWidget::nextAlgorithm()
{
    if (!m_settings)
        return;
    AlgorithmSettings changed = *m_settings;
    changed.setAlgorithm(std::clamp(m_settings->algorithm() + 1, 0, kLastAlgorithm));
    push(changed);
}

void AlgorithmWidget::feedbackDialChanged(int feedback)
{
    if (!m_settings)
        return;
    AlgorithmSettings changed = *m_settings;
    changed.setFeedback(feedback);
    push(changed);
}
