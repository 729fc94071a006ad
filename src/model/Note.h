#pragma once

// A note to play: what, how long, how loud.
class Note
{
public:
    // A placeholder to be assigned before use.
    Note() = default;
    Note(int key, float duration, int velocity)
        : m_key(key)
        , m_duration(duration)
        , m_velocity(velocity)
    {
    }

    // MIDI note number.
    int key() const { return m_key; }
    // In beats.
    float duration() const { return m_duration; }
    // 0 to 100 (live input caps MIDI velocities at 100).
    int velocity() const { return m_velocity; }

    void setKey(int key) { m_key = key; }
    void setDuration(float duration) { m_duration = duration; }
    void setVelocity(int velocity) { m_velocity = velocity; }

    // Durations compared exactly.
    bool operator==(const Note& other) const
    {
        return m_key == other.m_key && m_duration == other.m_duration && m_velocity == other.m_velocity;
    }
    bool operator!=(const Note& other) const { return !(*this == other); }

private:
    int m_key = 0;
    float m_duration = 0.0f;
    int m_velocity = 0;
};
