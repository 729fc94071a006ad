// Small stand-ins for the model's items and markers and for a lane, for driving the timeline on its own.
#pragma once

#include "model/GanttItem.h"
#include "model/GanttMarker.h"
#include "ui/timeline/GanttBottomWidget.h"
#include "ui/timeline/GanttWidget.h"

#include <QCheckBox>
#include <QTest>

#include <QColor>
#include <QString>

// Row, time and duration are kept exactly as given, with no range check or snapping, so a test
// reads back what the timeline wrote. The velocity stays at 100 whatever is set.
class TestItem : public GanttItem
{
public:
    TestItem(long row, float time, float duration)
        : m_row(row)
        , m_time(time)
        , m_duration(duration)
    {
    }

    long row() const override { return m_row; }
    float time() const override { return m_time; }
    float duration() const override { return m_duration; }
    int velocity() const override { return 100; }
    void setRow(long row) override { m_row = row; }
    void setTime(float time) override { m_time = time; }
    void setDuration(float duration) override { m_duration = duration; }
    void setVelocity(int) override {}

private:
    long m_row;
    float m_time;
    float m_duration;
};

class TestMarker : public GanttMarker
{
public:
    TestMarker(float time, const QString& name, const QColor& color = QColor(255, 128, 0))
        : m_time(time)
        , m_name(name)
        , m_color(color)
    {
    }

    float time() const override { return m_time; }
    QString name() const override { return m_name; }
    // Returns a reference to the marker's own member, so it is valid only as long as the marker
    // lives.
    const QColor& color() const override { return m_color; }

private:
    float m_time;
    QString m_name;
    QColor m_color;
};

// A lane that records what the timeline tells it.
class TestLane : public GanttBottomWidget
{
public:
    TestLane()
        : GanttBottomWidget(nullptr)
    {
        // Gives the lane a height that a layout will not squeeze away.
        setMinimumHeight(40);
    }

    float getScrollPercentage() override { return scroll; }
    void setScrollPercentage(float percentage) override { scroll = percentage; }
    // Adds up over calls: 10 and then -4 leaves 6.
    void scrollBy(int pixels) override { scrolledBy += pixels; }
    int length() const override { return 0; }
    void setCellWidth(int width) override { cellWidth = width; }
    void setCellBeats(float beats) override { cellBeats = beats; }
    void setSnap(bool on) override { snap = on; }
    // Only the pointer is kept; the list stays with whoever passed it and must outlive its use
    // here.
    void setItems(QList<GanttItem*>* list) override { items = list; }

    // No real percentage is negative, so -1 means that no scroll position has arrived yet.
    float scroll = -1.0f;
    int scrolledBy = 0;
    int cellWidth = 0;
    float cellBeats = 0.0f;
    bool snap = true;
    QList<GanttItem*>* items = nullptr;

protected:
    void paintFull(QPaintEvent*) override {}
    void paintPartial(QPaintEvent*) override {}
};

// Clicks the "Snap" box on its tick mark (the box is as wide as the column under it).
inline void toggleSnap(GanttWidget& gantt)
{
    // The box is looked up by its object name and used at once, so the widget must have a child of
    // that name. The click lands 8 pixels from the left edge because the middle of a wide box can
    // lie beyond the tick mark and its label, where a check box ignores the mouse.
    auto* box = gantt.findChild<QCheckBox*>(QStringLiteral("snapCheckBox"));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}
