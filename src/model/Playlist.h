#pragma once

#include "model/GanttItem.h"
#include "model/GanttMarker.h"
#include "model/OPLSettings.h"
#include "model/SSGEnvelopeSettings.h"

#include <QColor>
#include <QList>
#include <QMap>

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
    class LFOChange : public GanttMarker
    {
    public:
        static QColor COLOR;

        LFOChange() = default;
        LFOChange(float time, int mode)
            : m_time(time)
            , m_mode(mode)
        {
        }

        int mode() const { return m_mode; }
        void setMode(int mode) { m_mode = mode; }
        void setTime(float time) { m_time = time; }

        float time() const override { return m_time; }
        // "LFO: Off", "LFO: 3.98 Hz" ... "LFO: 72.2 Hz"; "LFO change" for a mode outside 0-8.
        QString name() const override;
        const QColor& color() const override { return COLOR; }

    private:
        float m_time = 0.0f;
        int m_mode = 0;
    };

    // SSG noise frequency value, coded as the project's ssgNoiseFrequency.
    class NoiseFrequencyChange : public GanttMarker
    {
    public:
        static QColor COLOR;

        NoiseFrequencyChange() = default;
        NoiseFrequencyChange(float time, int frequency)
            : m_time(time)
            , m_frequency(frequency)
        {
        }

        int frequency() const { return m_frequency; }
        void setFrequency(int frequency) { m_frequency = frequency; }
        void setTime(float time) { m_time = time; }

        float time() const override { return m_time; }
        QString name() const override;
        const QColor& color() const override { return COLOR; }

    private:
        float m_time = 0.0f;
        int m_frequency = 0;
    };

    // SSG envelope frequency value, coded as the project's ssgEnvelopeFrequency.
    class EnvelopeFrequencyChange : public GanttMarker
    {
    public:
        static QColor COLOR;

        EnvelopeFrequencyChange() = default;
        EnvelopeFrequencyChange(float time, int frequency)
            : m_time(time)
            , m_frequency(frequency)
        {
        }

        int frequency() const { return m_frequency; }
        void setFrequency(int frequency) { m_frequency = frequency; }
        void setTime(float time) { m_time = time; }

        float time() const override { return m_time; }
        QString name() const override;
        const QColor& color() const override { return COLOR; }

    private:
        float m_time = 0.0f;
        int m_frequency = 0;
    };

    // SSG envelope shape flags.
    class EnvelopeShapeChange : public GanttMarker
    {
    public:
        static QColor COLOR;

        EnvelopeShapeChange() = default;
        EnvelopeShapeChange(float time, const SSGEnvelopeSettings& shape)
            : m_time(time)
            , m_shape(shape)
        {
        }

        SSGEnvelopeSettings& shape() { return m_shape; }
        const SSGEnvelopeSettings& shape() const { return m_shape; }
        void setShape(const SSGEnvelopeSettings& shape) { m_shape = shape; }
        void setTime(float time) { m_time = time; }

        float time() const override { return m_time; }
        QString name() const override;
        const QColor& color() const override { return COLOR; }

    private:
        float m_time = 0.0f;
        SSGEnvelopeSettings m_shape;
    };

    // YM2413 user tone (instrument 0).
    class UserToneChange : public GanttMarker
    {
    public:
        static QColor COLOR;

        UserToneChange() = default;
        UserToneChange(float time, const OPLSettings& userTone)
            : m_time(time)
            , m_userTone(userTone)
        {
        }

        OPLSettings& userTone() { return m_userTone; }
        const OPLSettings& userTone() const { return m_userTone; }
        void setUserTone(const OPLSettings& userTone) { m_userTone = userTone; }
        void setTime(float time) { m_time = time; }

        float time() const override { return m_time; }
        QString name() const override;
        const QColor& color() const override { return COLOR; }

    private:
        float m_time = 0.0f;
        OPLSettings m_userTone;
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

    QList<LFOChange*>& lfoChanges() { return m_lfoChanges; }
    const QList<LFOChange*>& lfoChanges() const { return m_lfoChanges; }
    QList<NoiseFrequencyChange*>& noiseFrequencyChanges() { return m_noiseFrequencyChanges; }
    const QList<NoiseFrequencyChange*>& noiseFrequencyChanges() const { return m_noiseFrequencyChanges; }
    QList<EnvelopeFrequencyChange*>& envelopeFrequencyChanges() { return m_envelopeFrequencyChanges; }
    const QList<EnvelopeFrequencyChange*>& envelopeFrequencyChanges() const { return m_envelopeFrequencyChanges; }
    QList<EnvelopeShapeChange*>& envelopeShapeChanges() { return m_envelopeShapeChanges; }
    const QList<EnvelopeShapeChange*>& envelopeShapeChanges() const { return m_envelopeShapeChanges; }
    QList<UserToneChange*>& userToneChanges() { return m_userToneChanges; }
    const QList<UserToneChange*>& userToneChanges() const { return m_userToneChanges; }

    // Each appends and returns a new change, or returns null and adds nothing when a change of its kind
    // stands at exactly that time. Settings arguments are copied in.
    LFOChange* addLFOChange(float time, int mode);
    NoiseFrequencyChange* addNoiseFrequencyChange(float time, int frequency);
    EnvelopeFrequencyChange* addEnvelopeFrequencyChange(float time, int frequency);
    EnvelopeShapeChange* addEnvelopeShapeChange(float time, const SSGEnvelopeSettings& shape);
    UserToneChange* addUserToneChange(float time, const OPLSettings& userTone);

    // Each takes every occurrence of the change out of its list; deletes it when it was there and keep is
    // false. With keep the caller owns it.
    void removeLFOChange(const LFOChange* change, bool keep);
    void removeNoiseFrequencyChange(const NoiseFrequencyChange* change, bool keep);
    void removeEnvelopeFrequencyChange(const EnvelopeFrequencyChange* change, bool keep);
    void removeEnvelopeShapeChange(const EnvelopeShapeChange* change, bool keep);
    void removeUserToneChange(const UserToneChange* change, bool keep);

    // Pattern renumbering by the project's pattern operations: every item of pattern `from` names `to`.
    // Items are matched before any is changed, so a swap can be done in one call.
    void renumberPatterns(const QMap<int, int>& renumbering);

private:
    void deleteAll();
    float barLength(int pattern) const;

    QList<Item*> m_items;
    QList<LFOChange*> m_lfoChanges;
    QList<NoiseFrequencyChange*> m_noiseFrequencyChanges;
    QList<EnvelopeFrequencyChange*> m_envelopeFrequencyChanges;
    QList<EnvelopeShapeChange*> m_envelopeShapeChanges;
    QList<UserToneChange*> m_userToneChanges;
    Project* m_project = nullptr;
    float m_loopOffset = -1.0f;
};
