#pragma once

#include "model/GanttItem.h"
#include "model/GanttMarker.h"
#include "model/OPLSettings.h"
#include "model/SSGEnvelopeSettings.h"
#include "model/SongChange.h"

#include <QColor>
#include <QList>
#include <QMap>

#include <tuple>

class Project;

// The song's arrangement: pattern instances on the time line, an optional loop start, and five lists of
// song-wide chip changes. Times in beats from the start of the song.
//
// The playlist owns its items and changes. Whatever an operation takes out of a list is not deleted
// (unless asked to): the caller owns it, and undo puts the very same object back.
class Playlist
{
public:
    // A pattern placed at a time; a bar in the playlist editor, its row the pattern's index. Its length is
    // the pattern's bar-rounded length, which only the project knows.
    class Item : public GanttItem
    {
    public:
        // No project, time 0, pattern 0: for a reader to fill in.
        Item() = default;
        Item(Project* project, float time, int pattern);
        Item(const Item&) = default;
        Item& operator=(const Item&) = default;

        int pattern() const { return m_pattern; }
        Project* project() const { return m_project; }
        void setProject(Project* project) { m_project = project; }

        long row() const override { return m_pattern; }
        float time() const override { return m_time; }
        // The project's bar length of the pattern; 0 without a project or for a pattern it does not have.
        float duration() const override;
        int velocity() const override { return 0; }
        void setRow(long row) override { m_pattern = static_cast<int>(row); }
        void setTime(float time) override { m_time = time; }
        // An item is as long as its pattern.
        void setDuration(float) override {}
        void setVelocity(int) override {}

        // Time (exactly) and pattern; the project is not compared.
        bool operator==(const Item& other) const { return m_time == other.m_time && m_pattern == other.m_pattern; }
        bool operator!=(const Item& other) const { return !(*this == other); }

    private:
        Project* m_project = nullptr;
        float m_time = 0.0f;
        int m_pattern = 0;
    };

    // YM2612 LFO: mode 0 off, 1-8 the eight LFO rates.
    class LFOChange : public SongChange<LFOChange, int>
    {
    public:
        static QColor COLOR;
        // For a mode outside 0-8.
        static constexpr char kName[] = "LFO change";
        using SongChange::SongChange;

        int mode() const { return value(); }
        void setMode(int mode) { setValue(mode); }
        // "LFO: Off", "LFO: 3.98 Hz" ... "LFO: 72.2 Hz"; "LFO change" for a mode outside 0-8.
        QString name() const override;
    };

    // SSG noise frequency value, coded as the project's ssgNoiseFrequency.
    class NoiseFrequencyChange : public SongChange<NoiseFrequencyChange, int>
    {
    public:
        static QColor COLOR;
        static constexpr char kName[] = "SSG Noise";
        using SongChange::SongChange;

        int frequency() const { return value(); }
        void setFrequency(int frequency) { setValue(frequency); }
    };

    // SSG envelope frequency value, coded as the project's ssgEnvelopeFrequency.
    class EnvelopeFrequencyChange : public SongChange<EnvelopeFrequencyChange, int>
    {
    public:
        static QColor COLOR;
        static constexpr char kName[] = "SSG Envelope (frequency)";
        using SongChange::SongChange;

        int frequency() const { return value(); }
        void setFrequency(int frequency) { setValue(frequency); }
    };

    // SSG envelope shape flags.
    class EnvelopeShapeChange : public SongChange<EnvelopeShapeChange, SSGEnvelopeSettings>
    {
    public:
        static QColor COLOR;
        static constexpr char kName[] = "SSG Envelope (shape)";
        using SongChange::SongChange;

        SSGEnvelopeSettings& shape() { return value(); }
        const SSGEnvelopeSettings& shape() const { return value(); }
        void setShape(const SSGEnvelopeSettings& shape) { setValue(shape); }
    };

    // YM2413 user tone (instrument 0).
    class UserToneChange : public SongChange<UserToneChange, OPLSettings>
    {
    public:
        static QColor COLOR;
        static constexpr char kName[] = "User Tone";
        using SongChange::SongChange;

        OPLSettings& userTone() { return value(); }
        const OPLSettings& userTone() const { return value(); }
        void setUserTone(const OPLSettings& userTone) { setValue(userTone); }
    };

    // Empty lists, no loop, no project.
    Playlist() = default;
    // Empty lists, no loop; items it makes index the given project's patterns.
    explicit Playlist(Project* project);
    ~Playlist();
    // Takes over the loop offset and the six lists, leaving the source's lists empty; the items now index
    // the source's project.
    Playlist(Playlist&& other) noexcept;
    // Frees what this playlist held, takes over the loop offset and the six lists, keeps its own project
    // and points the items it took over at it.
    Playlist& operator=(Playlist&& other) noexcept;
    // A deep copy whose items index the given project's patterns: every item and change copied, the loop
    // offset taken.
    Playlist(const Playlist& other, Project* project);
    Playlist(const Playlist&) = delete;
    Playlist& operator=(const Playlist&) = delete;

    Project* project() const { return m_project; }

    // In insertion order.
    const QList<Item*>& items() const { return m_items; }
    // Appends a new item unless an equal one (same time exactly, same pattern) is there.
    void addItem(float time, int pattern);
    // Appends the items (ownership taken), without a duplicate test.
    void addItems(const QList<Item*>& items);
    // Takes out every listed item; not deleted.
    void removeItems(const QList<Item*>& items);
    // Takes out every item of the pattern whose span holds the time (start <= time < start + bar length);
    // not deleted. Returns them; the caller owns them.
    QList<Item*> removeItem(float time, int pattern);

    // The latest start + bar length over the items; 0 without items.
    float getLength() const;
    // Pattern index -> start, for the items sounding at the time (both ends included); the later item in
    // the list wins for a pattern placed twice over the time.
    QMap<int, float> activePatternsAtTime(float time) const;
    // No items (changes do not count).
    bool empty() const { return m_items.isEmpty(); }

    bool doesLoop() const { return m_loopOffset >= 0.0f; }
    // Beats; negative means the song does not loop.
    float loopOffset() const { return m_loopOffset; }
    void setLoopOffset(float loopOffset) { m_loopOffset = loopOffset; }
    // The loop start in samples at 44,100 Hz and the project's tempo, truncated toward zero; negative
    // without a loop.
    int loopOffsetSamples() const;

    // The list of one kind of change, for code that handles every kind alike.
    template <typename Change>
    QList<Change*>& changes() { return std::get<QList<Change*>>(m_changes); }
    template <typename Change>
    const QList<Change*>& changes() const { return std::get<QList<Change*>>(m_changes); }

    QList<LFOChange*>& lfoChanges() { return changes<LFOChange>(); }
    const QList<LFOChange*>& lfoChanges() const { return changes<LFOChange>(); }
    QList<NoiseFrequencyChange*>& noiseFrequencyChanges() { return changes<NoiseFrequencyChange>(); }
    const QList<NoiseFrequencyChange*>& noiseFrequencyChanges() const { return changes<NoiseFrequencyChange>(); }
    QList<EnvelopeFrequencyChange*>& envelopeFrequencyChanges() { return changes<EnvelopeFrequencyChange>(); }
    const QList<EnvelopeFrequencyChange*>& envelopeFrequencyChanges() const
    {
        return changes<EnvelopeFrequencyChange>();
    }
    QList<EnvelopeShapeChange*>& envelopeShapeChanges() { return changes<EnvelopeShapeChange>(); }
    const QList<EnvelopeShapeChange*>& envelopeShapeChanges() const { return changes<EnvelopeShapeChange>(); }
    QList<UserToneChange*>& userToneChanges() { return changes<UserToneChange>(); }
    const QList<UserToneChange*>& userToneChanges() const { return changes<UserToneChange>(); }

    // Appends and returns a new change, or returns null and adds nothing when a change of its kind stands
    // at exactly that time. The value is copied in.
    template <typename Change>
    Change* addChange(float time, const typename Change::ValueType& value);
    LFOChange* addLFOChange(float time, int mode) { return addChange<LFOChange>(time, mode); }
    NoiseFrequencyChange* addNoiseFrequencyChange(float time, int frequency)
    {
        return addChange<NoiseFrequencyChange>(time, frequency);
    }
    EnvelopeFrequencyChange* addEnvelopeFrequencyChange(float time, int frequency)
    {
        return addChange<EnvelopeFrequencyChange>(time, frequency);
    }
    EnvelopeShapeChange* addEnvelopeShapeChange(float time, const SSGEnvelopeSettings& shape)
    {
        return addChange<EnvelopeShapeChange>(time, shape);
    }
    UserToneChange* addUserToneChange(float time, const OPLSettings& userTone)
    {
        return addChange<UserToneChange>(time, userTone);
    }

    // Takes every occurrence of the change out of its list; deletes it when it was there and keep is false.
    // With keep the caller owns it.
    template <typename Change>
    void removeChange(const Change* change, bool keep);
    void removeLFOChange(const LFOChange* change, bool keep) { removeChange(change, keep); }
    void removeNoiseFrequencyChange(const NoiseFrequencyChange* change, bool keep) { removeChange(change, keep); }
    void removeEnvelopeFrequencyChange(const EnvelopeFrequencyChange* change, bool keep)
    {
        removeChange(change, keep);
    }
    void removeEnvelopeShapeChange(const EnvelopeShapeChange* change, bool keep) { removeChange(change, keep); }
    void removeUserToneChange(const UserToneChange* change, bool keep) { removeChange(change, keep); }

    // Pattern renumbering by the project's pattern operations: every item of pattern `from` names `to`.
    // Items are matched before any is changed, so a swap can be done in one call.
    void renumberPatterns(const QMap<int, int>& renumbering);

private:
    void deleteAll();
    float barLength(int pattern) const;

    // Calls f with each list of changes in turn.
    template <typename F>
    void forEachChangeList(F&& f)
    {
        std::apply([&f](auto&... lists) { (f(lists), ...); }, m_changes);
    }

    QList<Item*> m_items;
    std::tuple<QList<LFOChange*>, QList<NoiseFrequencyChange*>, QList<EnvelopeFrequencyChange*>,
               QList<EnvelopeShapeChange*>, QList<UserToneChange*>>
        m_changes;
    Project* m_project = nullptr;
    float m_loopOffset = -1.0f;
};

template <typename Change>
Change* Playlist::addChange(float time, const typename Change::ValueType& value)
{
    QList<Change*>& list = changes<Change>();
    for (const Change* change : list) {
        if (change->time() == time) {
            return nullptr;
        }
    }
    auto* change = new Change(time, value);
    list.append(change);
    return change;
}

template <typename Change>
void Playlist::removeChange(const Change* change, bool keep)
{
    const auto removed = changes<Change>().removeAll(const_cast<Change*>(change));
    if (removed > 0 && !keep) {
        delete change;
    }
}
