#pragma once

#include "model/GanttItem.h"
#include "model/GanttMarker.h"
#include "model/Note.h"

#include <QColor>
#include <QList>

class ChannelSettings;

// What one channel plays in one pattern: notes, settings changes and pitch changes, times in beats from
// the start of the pattern.
//
// The track owns what its three lists hold and deletes it with itself. Whatever an operation takes out of
// a list is not deleted: whoever took it out owns it (edit commands keep it for undo and put the very
// same object back).
class Track
{
public:
    // A note placed at a time; a bar on the piano roll's timeline, its row the note's key.
    class Item : public GanttItem
    {
    public:
        // Key 0, duration 0, velocity 100.
        Item();
        Item(float time, const Note& note);
        Item(const Item&) = default;
        Item& operator=(const Item&) = default;

        Note& note() { return m_note; }
        const Note& note() const { return m_note; }

        long row() const override { return m_note.key(); }
        float time() const override { return m_time; }
        float duration() const override { return m_note.duration(); }
        int velocity() const override { return m_note.velocity(); }
        void setRow(long row) override { m_note.setKey(static_cast<int>(row)); }
        void setTime(float time) override { m_time = time; }
        void setDuration(float duration) override { m_note.setDuration(duration); }
        void setVelocity(int velocity) override { m_note.setVelocity(velocity); }

        // Times compared exactly.
        bool operator==(const Item& other) const { return m_time == other.m_time && m_note == other.m_note; }
        bool operator!=(const Item& other) const { return !(*this == other); }

    private:
        float m_time = 0.0f;
        Note m_note {0, 0.0f, 100};
    };

    // A switch of the channel's instrument at a time; a marker on the piano roll's ruler. It owns its
    // settings object alone.
    class SettingsChange : public GanttMarker
    {
    public:
        // The piano roll's settingsChangeColor property overwrites it for every settings change at once.
        static QColor COLOR;

        SettingsChange() = default;
        // Takes ownership of settings.
        SettingsChange(float time, ChannelSettings* settings);
        ~SettingsChange() override;
        SettingsChange(const SettingsChange&) = delete;
        SettingsChange& operator=(const SettingsChange&) = delete;
        // Moving hands the settings object over; the source is left without one.
        SettingsChange(SettingsChange&& other) noexcept;
        SettingsChange& operator=(SettingsChange&& other) noexcept;

        float time() const override { return m_time; }
        void setTime(float time) { m_time = time; }
        QString name() const override;
        const QColor& color() const override { return COLOR; }

        // Null only in a default-constructed change nothing has filled in.
        ChannelSettings* settings() const { return m_settings; }
        // Takes ownership of settings; the object held before is deleted. For the readers that fill in a
        // default-constructed change.
        void setSettings(ChannelSettings* settings);

    private:
        float m_time = 0.0f;
        ChannelSettings* m_settings = nullptr;
    };

    // A pitch-bend point: pitch -1.0 to 1.0 is the fraction of the channel's pitch range, upward for
    // positive values. A plain value: edit commands assign a whole new (time, pitch) to it.
    class PitchChange
    {
    public:
        PitchChange() = default;
        PitchChange(float time, float pitch)
            : m_time(time)
            , m_pitch(pitch)
        {
        }

        float time() const { return m_time; }
        void setTime(float time) { m_time = time; }
        float pitch() const { return m_pitch; }

        bool operator==(const PitchChange& other) const
        {
            return m_time == other.m_time && m_pitch == other.m_pitch;
        }
        bool operator!=(const PitchChange& other) const { return !(*this == other); }

    private:
        float m_time = 0.0f;
        float m_pitch = 0.0f;
    };

    // Empty, edited in the step sequencer.
    Track() = default;
    ~Track();
    Track(Track&& other) noexcept;
    Track& operator=(Track&& other) noexcept;
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;

    // In insertion order, not sorted.
    QList<Item*>& items() { return m_items; }
    const QList<Item*>& items() const { return m_items; }
    QList<SettingsChange*>& settingsChanges() { return m_settingsChanges; }
    const QList<SettingsChange*>& settingsChanges() const { return m_settingsChanges; }
    QList<PitchChange*>& pitchChanges() { return m_pitchChanges; }
    const QList<PitchChange*>& pitchChanges() const { return m_pitchChanges; }

    // The latest end (start + duration) of the note items; changes do not count. 0 without items.
    float length() const;

    // Appends a new item, unless an equal one (time, key, duration, velocity, exactly) is there: then
    // null.
    Item* addItem(float time, const Note& note);
    // Appends the items as they are (ownership taken), without a duplicate test.
    void addItems(const QList<Item*>& items);
    // Takes out every item of the key whose span holds the time (start <= time < end); not deleted, but
    // appended to taken when given (the caller then owns them). Returns the start of the first one taken
    // out, in list order; -1 when none matched.
    float removeItem(float time, int key, QList<Item*>* taken = nullptr);
    // The same for every key.
    float removeItem(float time, QList<Item*>* taken = nullptr);
    // Takes out every listed item; not deleted.
    void removeItems(const QList<Item*>& items);

    // Appends a change owning settings, unless a change stands at exactly this time: then null, and
    // settings stay the caller's.
    SettingsChange* addSettingsChange(float time, ChannelSettings* settings);
    // Appends the changes as they are (ownership taken), without a duplicate test.
    void addSettingsChanges(const QList<SettingsChange*>& changes);
    // Takes every occurrence out; deletes the change (and its settings) when it was there and keep is
    // false. With keep the caller owns it.
    void removeSettingsChange(const SettingsChange* change, bool keep);

    // Appends a new pitch change, unless one stands at exactly this time: then null.
    PitchChange* addPitchChange(float time, float pitch);
    // Appends the pitch changes as they are (ownership taken), without a duplicate test.
    void addPitchChanges(const QList<PitchChange*>& changes);
    // As removeSettingsChange.
    void removePitchChange(const PitchChange* change, bool keep);
    // Takes out every listed pitch change; not deleted.
    void removePitchChanges(const QList<PitchChange*>& changes);

    void usePianoRoll() { m_usePianoRoll = true; }
    void useStepSequencer() { m_usePianoRoll = false; }
    bool doesUsePianoRoll() const { return m_usePianoRoll; }

    // A complete, independent copy: new items, settings changes with their own settings copies, new pitch
    // changes, the same editor flag. The caller owns it.
    Track* copy() const;

    // Takes everything out of the three lists without deleting anything (the objects were handed on).
    void clear();

    // No items and no settings changes; pitch changes do not count.
    bool empty() const;

private:
    void deleteAll();
    float takeItemsAt(float time, bool matchKey, int key, QList<Item*>* taken);

    QList<Item*> m_items;
    QList<SettingsChange*> m_settingsChanges;
    QList<PitchChange*> m_pitchChanges;
    bool m_usePianoRoll = false;
};
