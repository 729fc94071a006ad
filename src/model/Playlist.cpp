#include "model/Playlist.h"

#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Timing.h"

#include <QSet>

#include <algorithm>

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
    if (m_mode < 0 || m_mode >= static_cast<int>(std::size(kLabels))) {
        return QStringLiteral("LFO change");
    }
    return QString::fromLatin1(kLabels[m_mode]);
}

QString Playlist::NoiseFrequencyChange::name() const
{
    return QStringLiteral("SSG Noise");
}

QString Playlist::EnvelopeFrequencyChange::name() const
{
    return QStringLiteral("SSG Envelope (frequency)");
}

QString Playlist::EnvelopeShapeChange::name() const
{
    return QStringLiteral("SSG Envelope (shape)");
}

QString Playlist::UserToneChange::name() const
{
    return QStringLiteral("User Tone");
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
        QList<void*> lists[6];
        Project* project;
        float loopOffset;
    };
    static_assert(sizeof(Playlist) == sizeof(Copied), "a new member of Playlist must be copied here");
    for (const Item* item : other.m_items) {
        auto* copy = new Item(*item);
        copy->setProject(project);
        m_items.append(copy);
    }
    for (const LFOChange* change : other.m_lfoChanges)
        m_lfoChanges.append(new LFOChange(*change));
    for (const NoiseFrequencyChange* change : other.m_noiseFrequencyChanges)
        m_noiseFrequencyChanges.append(new NoiseFrequencyChange(*change));
    for (const EnvelopeFrequencyChange* change : other.m_envelopeFrequencyChanges)
        m_envelopeFrequencyChanges.append(new EnvelopeFrequencyChange(*change));
    for (const EnvelopeShapeChange* change : other.m_envelopeShapeChanges)
        m_envelopeShapeChanges.append(new EnvelopeShapeChange(*change));
    for (const UserToneChange* change : other.m_userToneChanges)
        m_userToneChanges.append(new UserToneChange(*change));
}

Playlist::~Playlist()
{
    deleteAll();
}

Playlist::Playlist(Playlist&& other) noexcept
    : m_items(std::move(other.m_items))
    , m_lfoChanges(std::move(other.m_lfoChanges))
    , m_noiseFrequencyChanges(std::move(other.m_noiseFrequencyChanges))
    , m_envelopeFrequencyChanges(std::move(other.m_envelopeFrequencyChanges))
    , m_envelopeShapeChanges(std::move(other.m_envelopeShapeChanges))
    , m_userToneChanges(std::move(other.m_userToneChanges))
    , m_project(other.m_project)
    , m_loopOffset(other.m_loopOffset)
{
    other.m_items.clear();
    other.m_lfoChanges.clear();
    other.m_noiseFrequencyChanges.clear();
    other.m_envelopeFrequencyChanges.clear();
    other.m_envelopeShapeChanges.clear();
    other.m_userToneChanges.clear();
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
    m_lfoChanges = std::move(other.m_lfoChanges);
    m_noiseFrequencyChanges = std::move(other.m_noiseFrequencyChanges);
    m_envelopeFrequencyChanges = std::move(other.m_envelopeFrequencyChanges);
    m_envelopeShapeChanges = std::move(other.m_envelopeShapeChanges);
    m_userToneChanges = std::move(other.m_userToneChanges);
    m_loopOffset = other.m_loopOffset;
    other.m_items.clear();
    other.m_lfoChanges.clear();
    other.m_noiseFrequencyChanges.clear();
    other.m_envelopeFrequencyChanges.clear();
    other.m_envelopeShapeChanges.clear();
    other.m_userToneChanges.clear();
    for (Item* item : m_items) {
        item->setProject(m_project);
    }
    return *this;
}

void Playlist::deleteAll()
{
    qDeleteAll(m_items);
    qDeleteAll(m_lfoChanges);
    qDeleteAll(m_noiseFrequencyChanges);
    qDeleteAll(m_envelopeFrequencyChanges);
    qDeleteAll(m_envelopeShapeChanges);
    qDeleteAll(m_userToneChanges);
    m_items.clear();
    m_lfoChanges.clear();
    m_noiseFrequencyChanges.clear();
    m_envelopeFrequencyChanges.clear();
    m_envelopeShapeChanges.clear();
    m_userToneChanges.clear();
}

float Playlist::barLength(int pattern) const
{
    if (!m_project || pattern < 0 || pattern >= m_project->patterns().size()) {
        return 0.0f;
    }
    return static_cast<float>(m_project->getPatternBarLength(pattern));
}

void Playlist::addItem(float time, int pattern)
{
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
    m_items.removeIf([&taken](Item* item) { return taken.contains(item); });
}

QList<Playlist::Item*> Playlist::removeItem(float time, int pattern)
{
    QList<Item*> taken;
    for (Item* item : m_items) {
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
        length = std::max(length, item->time() + barLength(item->pattern()));
    }
    return length;
}

QMap<int, float> Playlist::activePatternsAtTime(float time) const
{
    QMap<int, float> active;
    for (const Item* item : m_items) {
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

namespace {

template <typename Change>
bool hasChangeAt(const QList<Change*>& changes, float time)
{
    return std::any_of(changes.cbegin(), changes.cend(), [time](const Change* change) { return change->time() == time; });
}

template <typename Change, typename... Values>
Change* addChange(QList<Change*>& changes, float time, const Values&... values)
{
    if (hasChangeAt(changes, time)) {
        return nullptr;
    }
    auto* change = new Change(time, values...);
    changes.append(change);
    return change;
}

template <typename Change>
void removeChange(QList<Change*>& changes, const Change* change, bool keep)
{
    const auto removed = changes.removeAll(const_cast<Change*>(change));
    if (removed > 0 && !keep) {
        delete change;
    }
}

}

Playlist::LFOChange* Playlist::addLFOChange(float time, int mode)
{
    return addChange(m_lfoChanges, time, mode);
}

Playlist::NoiseFrequencyChange* Playlist::addNoiseFrequencyChange(float time, int frequency)
{
    return addChange(m_noiseFrequencyChanges, time, frequency);
}

Playlist::EnvelopeFrequencyChange* Playlist::addEnvelopeFrequencyChange(float time, int frequency)
{
    return addChange(m_envelopeFrequencyChanges, time, frequency);
}

Playlist::EnvelopeShapeChange* Playlist::addEnvelopeShapeChange(float time, const SSGEnvelopeSettings& shape)
{
    return addChange(m_envelopeShapeChanges, time, shape);
}

Playlist::UserToneChange* Playlist::addUserToneChange(float time, const OPLSettings& userTone)
{
    return addChange(m_userToneChanges, time, userTone);
}

void Playlist::removeLFOChange(const LFOChange* change, bool keep)
{
    removeChange(m_lfoChanges, change, keep);
}

void Playlist::removeNoiseFrequencyChange(const NoiseFrequencyChange* change, bool keep)
{
    removeChange(m_noiseFrequencyChanges, change, keep);
}

void Playlist::removeEnvelopeFrequencyChange(const EnvelopeFrequencyChange* change, bool keep)
{
    removeChange(m_envelopeFrequencyChanges, change, keep);
}

void Playlist::removeEnvelopeShapeChange(const EnvelopeShapeChange* change, bool keep)
{
    removeChange(m_envelopeShapeChanges, change, keep);
}

void Playlist::removeUserToneChange(const UserToneChange* change, bool keep)
{
    removeChange(m_userToneChanges, change, keep);
}

void Playlist::renumberPatterns(const QMap<int, int>& renumbering)
{
    for (Item* item : m_items) {
        const auto it = renumbering.constFind(item->pattern());
        if (it != renumbering.cend()) {
            item->setRow(it.value());
        }
    }
}
