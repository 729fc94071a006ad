/*
 * Turns the transport controls into signals and shows the project's state in them. User input goes
 * out through connections made in the constructor, while values coming from the project are
 * written with the controls' signals blocked, so that showing a value does not look like an edit.
 * The play state is a flag kept here: clicks on play and stop change it, and so does the
 * application's stopped signal, which brings the button back to Play.
 */
#include "ui/transport/TopWidget.h"

#include "ui_TopWidget.h"

#include "device/Application.h"
#include "settings/VellophoneStudio.h"
#include "midi/MIDIInput.h"
#include "ui/transport/RecordIconEngine.h"

#include <QPainter>
#include <QSettings>
#include <QSignalBlocker>
#include <QStyleOption>

TopWidget::TopWidget(QWidget* parent, Application* application)
    : QWidget(parent)
    , ui(new Ui::TopWidget)
    , midiInput(MIDIInput::instance())
{
    ui->setupUi(this);
    if (application)
        setApplication(application);

    // The device list is filled and its current entry chosen before the connections below exist,
    // so that setting up the bar does not emit midiDeviceSet.
    ui->deviceComboBox->addItems(midiInput->devices());
    ui->deviceComboBox->setCurrentIndex(midiInput->device());
    ui->padsButton->setEnabled(ui->deviceComboBox->count() > 0);

    ui->recordButton->setIcon(QIcon(new RecordIconEngine));
    showPlaying(false);
    ui->stopButton->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    ui->uploadButton->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));

    connect(ui->deviceComboBox, &QComboBox::currentIndexChanged, this, &TopWidget::midiDeviceSet);
    connect(ui->padsButton, &QPushButton::clicked, this, &TopWidget::padsClicked);
    connect(ui->patRadioButton, &QRadioButton::clicked, this, &TopWidget::patModeSelected);
    connect(ui->songRadioButton, &QRadioButton::clicked, this, &TopWidget::songModeSelected);
    connect(ui->playButton, &QPushButton::clicked, this, &TopWidget::playPauseClicked);
    connect(ui->stopButton, &QPushButton::clicked, this, &TopWidget::stopClicked);
    connect(ui->uploadButton, &QPushButton::clicked, this, &TopWidget::uploadClicked);
    connect(ui->patSpinBox, &QSpinBox::valueChanged, this, &TopWidget::patternChanged);
    connect(ui->tempoSpinBox, &QSpinBox::valueChanged, this, &TopWidget::tempoChanged);
    connect(ui->beatsPerBarSpinBox, &QSpinBox::valueChanged, this, &TopWidget::beatsPerBarChanged);
    connect(ui->seekWidget, &SeekWidget::clicked, this, &TopWidget::seekClicked);

    // The settings are read once, at construction; a later change shows only when
    // showUploadButton() is called.
    showUploadButton(uploadButtonWanted());
}

TopWidget::~TopWidget()
{
    delete ui;
}

void TopWidget::setApplication(Application* application)
{
    app = application;
    ui->seekWidget->setApplication(app);
    ui->positionDisplay->setApplication(app);
    // The seek bar and the position display have already been given the null application; the rest
    // needs a project to read.
    if (!app)
        return;
    {
        // Unblocked, a second call would send these values out as tempoChanged and
        // beatsPerBarChanged, as if the user had typed them.
        const QSignalBlocker tempoBlocker(ui->tempoSpinBox);
        const QSignalBlocker beatsBlocker(ui->beatsPerBarSpinBox);
        ui->tempoSpinBox->setValue(app->project().tempo());
        ui->beatsPerBarSpinBox->setValue(app->project().beatsPerBar());
    }
    // The application passes on the stop of whichever device it has now, so the end of a song is seen
    // after every re-set-up of the device too.
    disconnect(stoppedConnection);
    // The handle is kept so that the next call can drop this connection first; otherwise setting
    // the same application twice would run the slot twice for each stop.
    stoppedConnection = connect(app, &Application::stopped, this, &TopWidget::vellophoneStopped);
}

void TopWidget::updateFromProject(const Project& project)
{
    {
        const QSignalBlocker blocker(ui->patSpinBox);
        // The project counts patterns from 0 and the box from 1: front pattern 0 shows as 1.
        // patternChanged carries the box's number, so its receiver has to subtract 1.
        ui->patSpinBox->setValue(project.frontPattern() + 1);
    }
    {
        const QSignalBlocker blocker(ui->tempoSpinBox);
        ui->tempoSpinBox->setValue(project.tempo());
    }
    {
        const QSignalBlocker blocker(ui->beatsPerBarSpinBox);
        ui->beatsPerBarSpinBox->setValue(project.beatsPerBar());
    }
    QRadioButton* modeButton = project.playMode() == Project::SONG ? ui->songRadioButton : ui->patRadioButton;
    if (!modeButton->isChecked()) {
        const QSignalBlocker blocker(modeButton);
        modeButton->setChecked(true);
    }
}

void TopWidget::doUpdate(float position, bool full)
{
    if (app)
        updateFromProject(app->project());
    ui->seekWidget->doUpdate(position, full);
    ui->positionDisplay->doUpdate(position);
}

void TopWidget::setStatusMessage(const QString& text)
{
    ui->statusLabel->setText(text);
}

QString TopWidget::statusMessage() const
{
    return ui->statusLabel->text();
}

void TopWidget::setPlayMode(Project::PlayMode mode)
{
    if (mode == Project::PATTERN)
        ui->patRadioButton->setChecked(true);
    else
        ui->songRadioButton->setChecked(true);
    // The radio buttons are connected through clicked, which setChecked() does not emit, so the
    // signal is sent here, and once.
    Q_EMIT playModeChanged(mode);
}

void TopWidget::showUploadButton(bool show)
{
    ui->uploadButton->setVisible(show);
    ui->uploadLine->setVisible(show);
}

SeekWidget* TopWidget::seekWidget() const
{
    return ui->seekWidget;
}

TimeDisplayWidget* TopWidget::positionDisplay() const
{
    return ui->positionDisplay;
}

bool TopWidget::uploadButtonWanted()
{
    namespace Keys = Vellophone_Studio;
    const QSettings settings(Keys::Organization, Keys::Application);
    const int quantity = settings.value(Keys::NumberOfVellophonesKey, 1).toInt();
    const QString first = settings.value(Keys::Vellophone1Key, Keys::Emulator).toString();
    const QString second = settings.value(Keys::Vellophone2Key, Keys::Emulator).toString();
    const QString device = settings.value(Keys::DeviceKey, Keys::VellophoneApex).toString();
    // The second unit counts only when the quantity is 2: with Emulator first and VellophoneDirect
    // second, a quantity of 1 hides the button and 2 shows it, given the direct device.
    return device == Keys::VellophoneApexDirect
        && (first == Keys::VellophoneDirect || (quantity == 2 && second == Keys::VellophoneDirect));
}

void TopWidget::showPlaying(bool nowPlaying)
{
    playing = nowPlaying;
    ui->playButton->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    ui->playButton->setAccessibleName(playing ? tr("Pause") : tr("Play"));
}

void TopWidget::playPauseClicked()
{
    // A song that nothing would be heard of is not started: the button goes on offering Play, and the
    // window says why.
    if (!playing && !ui->recordButton->isChecked() && app && app->songUnheard()) {
        // The flag stays false, so the next click takes this path again until something can be
        // heard or recording is on.
        Q_EMIT play(false);
        return;
    }
    // Flipped before the signal goes out, so a receiver asking isPlaying() gets the new state, and
    // the test below reads it as the action to request.
    showPlaying(!playing);
    if (playing)
        Q_EMIT play(ui->recordButton->isChecked());
    else
        Q_EMIT pause();
}

void TopWidget::stopClicked()
{
    showPlaying(false);
    // Recording has to be chosen again after a stop; the next play would otherwise emit
    // play(true).
    ui->recordButton->setChecked(false);
    Q_EMIT stop();
}

void TopWidget::patModeSelected()
{
    Q_EMIT playModeChanged(Project::PATTERN);
}

void TopWidget::songModeSelected()
{
    Q_EMIT playModeChanged(Project::SONG);
}

void TopWidget::vellophoneStopped()
{
    showPlaying(false);
}

void TopWidget::paintEvent(QPaintEvent* event)
{
    // A plain QWidget subclass has to draw its own PE_Widget primitive, or a style sheet's
    // background and border would not appear on it.
    Q_UNUSED(event);
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
