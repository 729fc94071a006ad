#pragma once

#include "model/GanttItem.h"
#include "model/GanttMarker.h"
#include "model/Playlist.h"
#include "ui/common/EditContext.h"

#include <QAction>
#include <QColor>
#include <QList>
#include <QMainWindow>
#include <QMenu>
#include <QPair>
#include <QPoint>

class GanttWidget;
class PlaylistChangeWidget;
class PlaylistPatternsWidget;

namespace Ui {
class PlaylistWidget;
}

// The window in which the song is arranged: a timeline whose rows are the project's patterns and whose
// bars are the playlist's placements, the pattern column on the left, the song-wide changes as markers on
// the ruler with the "L" box at the loop offset, and the change editor on a second page. Every edit is an
// undo step, except the loop offset that a right click on the ruler sets (which still marks the project
// modified).
class PlaylistWidget : public QMainWindow, public EditContextUser
{
    Q_OBJECT
    Q_PROPERTY(QColor loopColor READ loopColor WRITE setLoopColor)
    Q_PROPERTY(QColor lfoChangeColor READ lfoChangeColor WRITE setLFOChangeColor)
    Q_PROPERTY(QColor noiseFreqChangeColor READ noiseFreqChangeColor WRITE setNoiseFreqChangeColor)
    Q_PROPERTY(QColor envelopeFreqChangeColor READ envFreqChangeColor WRITE setEnvFreqChangeColor)
    Q_PROPERTY(QColor envelopeShapeChangeColor READ envShapeChangeColor WRITE setEnvShapeChangeColor)
    Q_PROPERTY(QColor userToneChangeColor READ userToneChangeColor WRITE setUserToneChangeColor)

public:
    PlaylistWidget(QWidget* parent, EditContext* context);
    ~PlaylistWidget() override;

    // The play position moved (every display frame) or, when full, the project changed.
    void doUpdate(float position, bool full);
    // Periods, in cells, of the heavier vertical grid lines.
    void setCellMajors(const QList<int>& majors);
    // The range dragged on the ruler; start and end -1 when there is none.
    bool hasLoop() const;
    float loopStart() const;
    float loopEnd() const;
    void clearLoop();

    GanttWidget* ganttWidget() const;
    PlaylistChangeWidget* changeWidget() const;
    PlaylistPatternsWidget* patternsWidget() const { return m_patterns; }
    QMenu& rulerMenu() { return m_menu; }
    // 0 the timeline, 1 the change editor.
    int currentPage() const;

    const QColor& loopColor() const { return m_loopColor; }
    void setLoopColor(const QColor& color) { m_loopColor = color; }
    const QColor& lfoChangeColor() const;
    void setLFOChangeColor(const QColor& color);
    const QColor& noiseFreqChangeColor() const;
    void setNoiseFreqChangeColor(const QColor& color);
    const QColor& envFreqChangeColor() const;
    void setEnvFreqChangeColor(const QColor& color);
    const QColor& envShapeChangeColor() const;
    void setEnvShapeChangeColor(const QColor& color);
    const QColor& userToneChangeColor() const;
    void setUserToneChangeColor(const QColor& color);

signals:
    // The 1-based number of the pattern clicked in the pattern column.
    void patternClicked(int pattern);

public slots:
    void ganttMarkerClicked(GanttMarker* marker);
    void ganttHeaderClicked(Qt::MouseButton button, float time, QPoint location);
    void ganttEditorClicked(Qt::MouseButton button, int row, float time);
    // The moves of one mouse move gather until the timeline says they are all in, then go as one command.
    void ganttItemChanged(GanttItem* item, float toTime, int toRow, float toDuration);
    void ganttItemChangesDone();
    void ganttItemReleased(const GanttItem* item);
    void copy();
    void paste();
    void selectAll();
    void deleteTriggered();
    void doneButtonClicked();
    void removeButtonClicked();
    void lfoChangeTriggered();
    void noiseFreqChangeTriggered();
    void envFreqChangeTriggered();
    void envShapeChangeTriggered();
    void userToneChangeTriggered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The timeline reads the playlist through lists of its interfaces; they follow the model at every
    // update.
    void refreshLists();
    // The timeline's bars follow the project's beats per bar.
    void showBeatsPerBar();
    // Forgets the chosen change once the playlist no longer holds it, and goes back to the timeline.
    void dropRemovedChange();
    void clearChosenChange();
    QList<Playlist::Item*> selectedPlaylistItems() const;
    void drawLoopBox(QPainter& painter, QRect rect, float first, float last, float beatsPerPixel) const;

    float m_position = 0.0f;
    Ui::PlaylistWidget* ui;
    PlaylistPatternsWidget* m_patterns;
    Playlist::LFOChange* m_lfoChange = nullptr;
    Playlist::NoiseFrequencyChange* m_noiseFrequencyChange = nullptr;
    Playlist::EnvelopeFrequencyChange* m_envelopeFrequencyChange = nullptr;
    Playlist::EnvelopeShapeChange* m_envelopeShapeChange = nullptr;
    Playlist::UserToneChange* m_userToneChange = nullptr;
    QMenu m_menu;
    QAction m_lfoAction;
    QAction m_noiseAction;
    QAction m_envelopeFrequencyAction;
    QAction m_envelopeShapeAction;
    QAction m_userToneAction;
    float m_menuTime = 0.0f;
    QColor m_loopColor;

    QList<QPair<Playlist::Item*, float>> m_pendingMoves;
    QList<GanttItem*> m_items;
    QList<GanttMarker*> m_lfoMarkers;
    QList<GanttMarker*> m_noiseMarkers;
    QList<GanttMarker*> m_envelopeFrequencyMarkers;
    QList<GanttMarker*> m_envelopeShapeMarkers;
    QList<GanttMarker*> m_userToneMarkers;
};
