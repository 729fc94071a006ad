#pragma once

#include "model/GanttMarker.h"

#include <QColor>
#include <QString>

// A song-wide chip change: one value that takes effect at a time in the song. Kind is the change's own
// class, which gives the class-wide COLOR and, unless it names itself, a fixed kName.
template <typename Kind, typename Value>
class SongChange : public GanttMarker
{
public:
    using ValueType = Value;

    SongChange() = default;
    SongChange(float time, const Value& value)
        : m_time(time)
        , m_value(value)
    {
    }

    float time() const override { return m_time; }
    void setTime(float time) { m_time = time; }

    Value& value() { return m_value; }
    const Value& value() const { return m_value; }
    void setValue(const Value& value) { m_value = value; }

    QString name() const override { return QString::fromLatin1(Kind::kName); }
    const QColor& color() const override { return Kind::COLOR; }

private:
    float m_time = 0.0f;
    Value m_value{};
};
