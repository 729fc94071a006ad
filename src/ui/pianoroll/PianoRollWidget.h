#pragma once

#include "model/Track.h"
#include "ui/common/EditContext.h"
#include "ui/pianoroll/PianoRollOperations.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QMenu>

#include <memory>

class ChannelSettings;
class CommandHost;
class GanttItem;
class GanttMarker;
class GanttWidget;
class MIDIFile;
class NoteDragCommand;
class Pattern;
class PianoRollKeysWidget;
class PianoRollPitchWidget;
class PianoRollQuantizationDivisionDialog;
class PianoRollVelocitiesWidget;
class PianoRollVelocityDialog;
class QUndoCommand;
class SettingsChangeWidget;

namespace Ui {
class PianoRollWidget;
}

// The editor of one channel's track in one pattern: notes on 108 key rows against beats, their velocities
// and the track's pitch changes in lanes underneath, its settings changes as markers on the ruler, edited
// in place. The timeline draws and reports; this window turns what it reports into edit commands.
class PianoRollWidget : public QMainWindow, public EditContextUser
{
    Q_OBJECT
    Q_PROPERTY(QColor settingsChangeColor READ settingsChangeColor WRITE setSettingsChangeColor)

public:
    PianoRollWidget(QWidget* parent, EditContext* context);
    ~PianoRollWidget() override;

    // Binds the window to the track of the channel in the pattern (both made when missing). Called once.
    void setTrack(int pattern, int channel);
    int channel() const { return m_channel; }
    Pattern* pattern() const { return m_pattern; }
    // Null once the pattern, the channel or the track went away (the window is then closing).
    Track* track() const { return m_track; }

    void pressKey(int key);
    void releaseKey(int key);
    bool hasLoop() const;
    float loopStart() const;
    float loopEnd() const;
    void doUpdate(float position, bool full);
    void setCellMajors(const QList<int>& majors);
    // The settings keys played here sound with: the open settings change's, else the channel's.
    const ChannelSettings* currentSettings() const;
    // The play cursor within this pattern, -1 while the song plays elsewhere.
    float positionFunction() const;

    QColor settingsChangeColor() const;
    void setSettingsChangeColor(const QColor& color);

    // File operations without their dialogs. Open and drop read through loadMIDI; false when nothing
    // was loaded. Save reports in the status line and answers whether the file was written.
    bool openMIDI(const QString& path);
    void loadMIDI(const MIDIFile& file);
    bool saveMIDI(const QString& path);

    GanttWidget* ganttWidget() const;
    SettingsChangeWidget* settingsChangeWidget() const;
    PianoRollKeysWidget* keysWidget() const { return m_keys; }
    PianoRollVelocitiesWidget* velocitiesWidget() const { return m_velocities; }
    PianoRollPitchWidget* pitchWidget() const { return m_pitch; }
    PianoRollVelocityDialog* velocityDialog() const { return m_velocityDialog; }
    PianoRollQuantizationDivisionDialog* divisionDialog() const { return m_divisionDialog; }
    QMenu* contextMenu() { return &m_contextMenu; }
    Track::Item* contextItem() const { return m_contextItem; }
    Track::SettingsChange* openSettingsChange() const { return m_openSettingsChange; }
    float releasedDuration() const { return m_releasedDuration; }

public slots:
    void newTriggered();
    void openTriggered();
    void saveTriggered();
    void copy();
    void paste();
    void selectAll();
    void deleteTriggered();
    void quantizeDivisionTriggered();
    void quantizeKeyOn();
    void quantizeKeyOnAndDuration();
    void velocityTriggered();
    void velocityDialogAccepted();

    void ganttHeaderClicked(Qt::MouseButton button, float time, const QPoint& location);
    void ganttMarkerClicked(GanttMarker* marker);
    void ganttEditorClicked(Qt::MouseButton button, int row, float time);
    void ganttItemChanged(GanttItem* item, float toTime, int toRow, float toDuration);
    void ganttItemReleased(const GanttItem* item);
    void contextMenuRequested(GanttItem* item, const QPoint& location);
    void removeButtonClicked();
    void doneButtonClicked();
    void pitchChangeAdded(float time, float pitch);
    void pitchChangeRemoved(Track::PitchChange* change);

signals:
    void keyOn(int key, int velocity);
    void keyOff(int key);
    void sizeUpNeeded();
    void sizeDownNeeded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The timeline's bars and heavy grid lines follow the project's beats per bar.
    void showBeatsPerBar();
    // Brings the timeline's lists in line with the track and drops every pointer to what left it; closes
    // the window when its pattern, channel or track went away.
    void syncWithModel();
    bool boundToProject() const;
    void closeSettingsEditor();
    QList<Track::Item*> selectedNotes() const;
    void quantize(bool withDuration);
    void endDrag();
    // Marks the note parts stale and repaints them, without the full refresh's bookkeeping.
    void repaintNotes();

    float m_position = 0.0f;
    std::unique_ptr<Ui::PianoRollWidget> ui;
    PianoRollKeysWidget* m_keys;
    PianoRollVelocitiesWidget* m_velocities;
    PianoRollPitchWidget* m_pitch = nullptr;
    int m_channel = 0;
    Pattern* m_pattern = nullptr;
    Track* m_track = nullptr;
    float m_releasedDuration = 1.0f;
    QMenu m_contextMenu;
    QAction* m_velocityAction;
    Track::Item* m_contextItem = nullptr;
    Track::SettingsChange* m_openSettingsChange = nullptr;
    PianoRollVelocityDialog* m_velocityDialog;
    PianoRollQuantizationDivisionDialog* m_divisionDialog;
    int m_rememberedDivision = 16;
    // What the timeline reads: the track's lists as the interfaces it knows.
    QList<GanttItem*> m_items;
    QList<GanttMarker*> m_markers;
    // The drag in progress: its command (the top of the undo stack while it lasts), its kind and the notes
    // as they were when it began.
    NoteDragCommand* m_dragCommand = nullptr;
    PianoRoll::DragKind m_dragKind = PianoRoll::DragKind::None;
    QHash<Track::Item*, PianoRoll::NoteSpan> m_dragOriginals;
    PianoRoll::DragBounds m_dragBounds;
    bool m_closing = false;
};
