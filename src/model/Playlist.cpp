/*
 * Stores the arrangement as owned heap items and typed lists of changes, and answers questions
 * about time spans by asking the project for pattern lengths. Items refer to patterns by index, so
 * a span follows edits to the pattern, and renumberPatterns must run when patterns change places.
 * Copying and moving repoint the items at the project they now belong to. Code common to the kinds
 * of change goes through forEachChangeList, which visits the lists of the tuple.
 */
#include "model/Playlist.h"

#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Timing.h"

#include <QSet>

#include <algorithm>
#include <type_traits>

QColor Playlist::LFOChange::COLOR = QColor(255, 255, 64);
QColor Playlist::NoiseFrequencyChange::COLOR = QColor(224, 224, 224);
QColor Playlist::EnvelopeFrequencyChange::COLOR = QColor(64, 255, 64);
QColor Playlist::EnvelopeShapeChange::COLOR = QColor(128, 128, 255);
QColor Playlist::UserToneChange::COLOR = QColor(255, 128, 0);

Playlist::Item::Item(Project* project, float time, int pattern)
    : m_project(project)
    , m_time(time)
    , m_pattern(pattern)
{
}

float Playlist::Item::duration() const
{
    // The length is looked up on each call, and a pattern index the project lacks yields an empty
    // span instead of creating a pattern.
    if (!m_project || m_pattern < 0 || m_pattern >= m_project->patterns().size()) {
        return 0.0f;
    }
    return static_cast<float>(m_project->getPatternBarLength(m_pattern));
}

QString Playlist::LFOChange::name() const
{
    // The YM2612's eight LFO rates, in the order of register 0x22's rate field.
    static const char* const kLabels[] = {
        "LFO: Off",     "LFO: 3.98 Hz", "LFO: 5.56 Hz", "LFO: 6.02 Hz", "LFO: 6.37 Hz",
        "LFO: 6.88 Hz", "LFO: 9.63 Hz", "LFO: 48.1 Hz", "LFO: 72.2 Hz",
    };
    // The mode is the index itself: 0 picks the first label and 8 the last of the nine, while 9
    // falls back to the general name.
    if (mode() < 0 || mode() >= static_cast<int>(std::size(kLabels))) {
        return SongChange::name();
    }
    return QString::fromLatin1(kLabels[mode()]);
}

Playlist::Playlist(Project* project)
    : m_project(project)
{
}

Playlist::Playlist(const Playlist& other, Project* project)
    : m_project(project)
    , m_loopOffset(other.m_loopOffset)
{
    // The members as this copy knows them: a member added to the playlist changes its size and needs its
    // line here.
    struct Copied {
        // One list of items and five of changes; the element type does not affect the size of a
        // QList.
        QList<void*> lists[6];
        Project* project;
        float loopOffset;
    };
    static_assert(sizeof(Playlist) == sizeof(Copied), "a new member of Playlist must be copied here");
    for (const Item* item : other.m_items) {
        auto* copy = new Item(*item);
        // The copied item still names the source's project, whose pattern lengths would otherwise
        // be used.
        copy->setProject(project);
        m_items.append(copy);
    }
    // The lambda derives the change type from the list it is given and uses it to pick the
    // matching list of the source.
    forEachChangeList([&other](auto& list) {
        using Change = std::remove_pointer_t<typename std::decay_t<decltype(list)>::value_type>;
        for (const Change* change : other.changes<Change>())
            list.append(new Change(*change));
    });
}

Playlist::~Playlist()
{
    deleteAll();
}

Playlist::Playlist(Playlist&& other) noexcept
    : m_items(std::move(other.m_items))
    , m_changes(std::move(other.m_changes))
    , m_project(other.m_project)
    , m_loopOffset(other.m_loopOffset)
{
    // Both playlists would delete the same objects if the source kept its pointers.
    other.m_items.clear();
    other.forEachChangeList([](auto& list) { list.clear(); });
    for (Item* item : m_items) {
        item->setProject(m_project);
    }
}

Playlist& Playlist::operator=(Playlist&& other) noexcept
{
    if (this == &other) {
        return *this;
    }
    // What this playlist held is replaced; nothing else owns it.
    deleteAll();
    m_items = std::move(other.m_items);
    // m_project is deliberately absent from the fields taken, so a playlist inside a project stays
    // tied to that project.
    m_changes = std::move(other.m_changes);
    m_loopOffset = other.m_loopOffset;
    other.m_items.clear();
    other.forEachChangeList([](auto& list) { list.clear(); });
    for (Item* item : m_items) {
        item->setProject(m_project);
    }
    return *this;
}

void Playlist::deleteAll()
{
    qDeleteAll(m_items);
    m_items.clear();
    // The lists are cleared as well as freed because move assignment goes on using them.
    forEachChangeList([](auto& list) {
        qDeleteAll(list);
        list.clear();
    });
}

float Playlist::barLength(int pattern) const
{
    // Same rule as Item::duration(), but measured with the playlist's own project, not the one
    // stored in the item.
    if (!m_project || pattern < 0 || pattern >= m_project->patterns().size()) {
        return 0.0f;
    }
    return static_cast<float>(m_project->getPatternBarLength(pattern));
}

void Playlist::addItem(float time, int pattern)
{
    // Built on the stack so that a duplicate costs no allocation. Times are compared exactly, so
    // starts of 4 and 4.001 both stay.
    const Item candidate(m_project, time, pattern);
    for (const Item* item : m_items) {
        if (*item == candidate) {
            return;
        }
    }
    m_items.append(new Item(candidate));
}

void Playlist::addItems(const QList<Item*>& items)
{
    m_items.append(items);
}

void Playlist::removeItems(const QList<Item*>& items)
{
    // A set, so that taking many items out of a long list stays one pass.
    const QSet<Item*> taken(items.cbegin(), items.cend());
    // The remaining items keep their order, which activePatternsAtTime depends on.
    m_items.removeIf([&taken](Item* item) { return taken.contains(item); });
}

QList<Playlist::Item*> Playlist::removeItem(float time, int pattern)
{
    QList<Item*> taken;
    for (Item* item : m_items) {
        // The end is excluded so that adjoining items do not both match: a 4-beat item at 8 is hit
        // at 8 and 11.9 but not at 12. An item of zero length is never hit.
        if (item->pattern() == pattern && item->time() <= time && time < item->time() + barLength(pattern)) {
            taken.append(item);
        }
    }
    removeItems(taken);
    return taken;
}

float Playlist::getLength() const
{
    float length = 0.0f;
    for (const Item* item : m_items) {
        // An item of zero length still counts with its start, so one at 16 gives at least 16.
        length = std::max(length, item->time() + barLength(item->pattern()));
    }
    return length;
}

QMap<int, float> Playlist::activePatternsAtTime(float time) const
{
    QMap<int, float> active;
    for (const Item* item : m_items) {
        // With 4-beat items of patterns 0 and 1 at 0 and 4, time 4 reports both.
        if (item->time() <= time && time <= item->time() + barLength(item->pattern())) {
            active.insert(item->pattern(), item->time());
        }
    }
    return active;
}

int Playlist::loopOffsetSamples() const
{
    const int tempo = m_project ? m_project->tempo() : Timing::kDefaultTempo;
    return Timing::beatsToSamples(m_loopOffset, tempo);
}

void Playlist::renumberPatterns(const QMap<int, int>& renumbering)
{
    for (Item* item : m_items) {
        // Each item is looked up once by its old index. With 2 to 1 and 1 to 2 in the map, an item
        // of pattern 2 becomes 1 and is not mapped back; patterns absent from the map keep their
        // number.
        const auto it = renumbering.constFind(item->pattern());
        if (it != renumbering.cend()) {
            item->setRow(it.value());
        }
    }
}
