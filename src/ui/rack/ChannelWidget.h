// One row of the channel rack, bound to a channel index: enable lamp, volume dial, name button in the
// colour of the channel's type, activity lamp, and the channel's track in the front pattern as step buttons
// or a miniature piano roll, with the step keys and velocities strips underneath. Every edit it makes is
// an undoable command.
#pragma once

#include "model/Channel.h"

#include <QColor>
#include <QWidget>

#include <array>

class Application;
class EditContext;
class QAction;
class QMenu;
namespace Ui {
class ChannelWidget;
}

class ChannelWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor fmColor READ fmColor WRITE setFMColor)
    Q_PROPERTY(QColor toneColor READ toneColor WRITE setToneColor)
    Q_PROPERTY(QColor noiseColor READ noiseColor WRITE setNoiseColor)
    Q_PROPERTY(QColor ssgColor READ ssgColor WRITE setSSGColor)
    Q_PROPERTY(QColor melodyColor READ melodyColor WRITE setMelodyColor)
    Q_PROPERTY(QColor rhythmColor READ rhythmColor WRITE setRhythmColor)
    Q_PROPERTY(QColor pcmColor READ pcmColor WRITE setPCMColor)

public:
    ChannelWidget(QWidget* parent, EditContext* context, int index);
    ~ChannelWidget() override;

    void setIndex(int index);
    int index() const { return _index; }
    void setChecked(bool checked);
    bool checked() const;
    void setSelected(bool selected);
    bool selectionMarked() const;
    // Pushes the command that enables or disables the channel, merging into the command before it (a solo).
    void setOn(bool on);
    bool on() const;
    // Applies a volume without a command (the volume command itself calls it) and moves the dial.
    void setVolume(int volume);
    void showStepKeysWidget();
    void showStepVelsWidget();
    void hideStepWidgets();
    // Which strip the step area shows: 0 keys, 1 velocities, −1 none.
    int shownStepWidget() const;
    void doUpdate(float position, bool full);
    // The name, the type colour and the step-sequencer or piano-roll view, from the model.
    void refresh();
    // Loads a dropped file into the row's channel: an .opn patch or the first track of a .mid file.
    void fromPath(const QString& path);

    // The colour of the channel's type; the name button's background.
    QColor typeColor() const;
    // The activity lamp's rule: a note of the row's track sounds at the play position.
    bool ledOnFunction() const;
    // An FM row while the project has OPLL channels: no target plays it, and its button looks disabled.
    bool silenced() const;
    // What the mouse does with the name button.
    static QString nameGesture();
    // The name button's ground and text colours as its style sheet gives them; the text colour is
    // invalid where the sheet leaves it to the style.
    QColor nameGround() const { return shownGround; }
    QColor nameText() const { return shownText; }

    QColor fmColor() const { return typeColors[Channel::FM]; }
    void setFMColor(const QColor& color) { setTypeColor(Channel::FM, color); }
    QColor toneColor() const { return typeColors[Channel::TONE]; }
    void setToneColor(const QColor& color) { setTypeColor(Channel::TONE, color); }
    QColor noiseColor() const { return typeColors[Channel::NOISE]; }
    void setNoiseColor(const QColor& color) { setTypeColor(Channel::NOISE, color); }
    QColor ssgColor() const { return typeColors[Channel::SSG]; }
    void setSSGColor(const QColor& color) { setTypeColor(Channel::SSG, color); }
    QColor melodyColor() const { return typeColors[Channel::MELODY]; }
    void setMelodyColor(const QColor& color) { setTypeColor(Channel::MELODY, color); }
    QColor rhythmColor() const { return typeColors[Channel::RHYTHM]; }
    void setRhythmColor(const QColor& color) { setTypeColor(Channel::RHYTHM, color); }
    QColor pcmColor() const { return typeColors[Channel::PCM]; }
    void setPCMColor(const QColor& color) { setTypeColor(Channel::PCM, color); }

    Ui::ChannelWidget* form() const { return ui; }
    QMenu* contextMenu() const { return menu; }

Q_SIGNALS:
    void pianoKeyClicked(Qt::MouseButton button, int step, int key);
    void velocityClicked(int step, int velocity);
    void ledShiftClicked();
    void toggled(bool on);
    void rectLedClicked();
    void rectLedDoubleClicked();
    void pianoRollTriggered(bool on);
    void selected();

public Q_SLOTS:
    void buttonPressed();
    void buttonContextMenuRequested(const QPoint& p);
    void ledClicked(bool shift);
    void volumeDialChanged(int val);
    void pianoRollWasTriggered();
    void pianoRollWasToggled();
    void moveUpTriggered();
    void moveDownTriggered();
    void deleteTriggered();
    void octaveOffsetWasTriggered();
    void pitchRangeWasTriggered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool hasChannel() const;
    bool usesPianoRoll() const;
    void setType(int type);
    void fill(int everySteps);
    // A style sheet is set only when it differs from the one the button has: setting one restyles the
    // button even when it is the same.
    void setButtonStyle(const QColor& ground, const QString& text = QString());
    // Keeps a type's colour and recolours the button if the row's channel has that type, with a text
    // colour that reads on it.
    void setTypeColor(Channel::Type type, const QColor& color);
    // The name button's look and tooltip for silenced().
    void showSilence();
    void nameLamp(const QString& name);
    void checkTypeAction();
    void buildMenu();

    Ui::ChannelWidget* ui;
    EditContext* context;
    // The context's.
    Application* application;
    float position = 0;
    int _index = 0;
    QMenu* menu;
    QAction* pianoRollAction;
    QList<QAction*> typeActions;
    // The name button's own tooltip, given back when the row sounds again.
    QString plainToolTip;
    QString plainDescription;
    QColor shownGround;
    QColor shownText;
    QAction* pitchRangeAction;
    // By type number.
    std::array<QColor, 7> typeColors = {QColor(Qt::cyan),  QColor(Qt::lightGray),  QColor(Qt::magenta),
                                        QColor(Qt::green), QColor(Qt::yellow),     QColor(255, 128, 0),
                                        QColor(0, 128, 255)};
};
