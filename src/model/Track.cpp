/*
 * Keeps a channel's notes, settings changes and pitch changes in three lists of raw pointers that
 * the track owns. The add methods that build an object first look for a duplicate and refuse it
 * with null, while the list versions append whatever they are given. Removal only takes pointers
 * out, so ownership passes to the caller, except where keep is false. The destructor and move
 * assignment delete through deleteAll, whereas clear merely forgets the pointers, so the two must
 * not be exchanged.
 */
#include "model/Track.h"

#include "model/ChannelSettings.h"

#include <QSet>

#include <algorithm>

QColor Track::SettingsChange::COLOR = QColor(255, 128, 128);

Track::Item::Item()
    : m_time(0.0f)
    , m_note(0, 0.0f, 100)
{
}

Track::Item::Item(float time, const Note& note)
    : m_time(time)
    , m_note(note)
{
}

Track::SettingsChange::SettingsChange(float time, ChannelSettings* settings)
    : m_time(time)
    , m_settings(settings)
{
}

Track::SettingsChange::~SettingsChange()
{
    // Null after a move or in a default-constructed change, which delete accepts.
    delete m_settings;
}

Track::SettingsChange::SettingsChange(SettingsChange&& other) noexcept
    : m_time(other.m_time)
    , m_settings(other.m_settings)
{
    // Without this both changes would delete the same settings object.
    other.m_settings = nullptr;
}

Track::SettingsChange& Track::SettingsChange::operator=(SettingsChange&& other) noexcept
{
    // A self-move would otherwise delete the settings and then keep a pointer to them.
    if (this != &other) {
        delete m_settings;
        m_time = other.m_time;
        m_settings = other.m_settings;
        other.m_settings = nullptr;
    }
    return *this;
}

void Track::SettingsChange::setSettings(ChannelSettings* settings)
{
    // Setting the object already held must not delete it, since it stays in use.
    if (settings != m_settings) {
        delete m_settings;
        m_settings = settings;
    }
}

QString Track::SettingsChange::name() const
{
    return QStringLiteral("Settings change");
}

Track::~Track()
{
    deleteAll();
}

Track::Track(Track&& other) noexcept
    : m_items(std::move(other.m_items))
    , m_settingsChanges(std::move(other.m_settingsChanges))
    , m_pitchChanges(std::move(other.m_pitchChanges))
    , m_usePianoRoll(other.m_usePianoRoll)
{
    // The source's destructor deletes whatever its lists still hold, so they must be empty once
    // the pointers belong here.
    other.m_items.clear();
    other.m_settingsChanges.clear();
    other.m_pitchChanges.clear();
}

Track& Track::operator=(Track&& other) noexcept
{
    if (this != &other) {
        // Assigning a list only replaces pointers, so the objects held until now have to be
        // deleted first.
        deleteAll();
        m_items = std::move(other.m_items);
        m_settingsChanges = std::move(other.m_settingsChanges);
        m_pitchChanges = std::move(other.m_pitchChanges);
        m_usePianoRoll = other.m_usePianoRoll;
        other.m_items.clear();
        other.m_settingsChanges.clear();
        other.m_pitchChanges.clear();
    }
    return *this;
}

// Clears the lists after deleting, because qDeleteAll leaves dangling pointers in them and
// operator= goes on using the track.
void Track::deleteAll()
{
    qDeleteAll(m_items);
    qDeleteAll(m_settingsChanges);
    qDeleteAll(m_pitchChanges);
    m_items.clear();
    m_settingsChanges.clear();
    m_pitchChanges.clear();
}

float Track::length() const
{
    float length = 0.0f;
    for (const Item* item : m_items) {
        // The item that starts last need not end last: spans 1 to 4 and 2 to 2.5 give 4.
        length = std::max(length, item->time() + item->note().duration());
    }
    return length;
}

Track::Item* Track::addItem(float time, const Note& note)
{
    // Built on the stack for the comparison, so a refused duplicate allocates nothing.
    const Item candidate(time, note);
    for (const Item* item : m_items) {
        if (*item == candidate) {
            return nullptr;
        }
    }
    auto* item = new Item(candidate);
    m_items.append(item);
    return item;
}

void Track::addItems(const QList<Item*>& items)
{
    m_items.append(items);
}

float Track::removeItem(float time, int key, QList<Item*>* taken)
{
    return takeItemsAt(time, true, key, taken);
}

float Track::removeItem(float time, QList<Item*>* taken)
{
    return takeItemsAt(time, false, 0, taken);
}

// Serves both removeItem overloads; key is ignored unless matchKey is set. An item at 1.0 with
// duration 0.5 matches times 1.0 and 1.25 but not 1.5, and one with duration 0 never matches.
float Track::takeItemsAt(float time, bool matchKey, int key, QList<Item*>* taken)
{
    float firstStart = -1.0f;
    bool found = false;
    for (auto it = m_items.begin(); it != m_items.end();) {
        Item* item = *it;
        const float start = item->time();
        if ((!matchKey || item->note().key() == key) && start <= time && time < start + item->note().duration()) {
            if (!found) {
                firstStart = start;
                found = true;
            }
            // Without a list the objects live on unreferenced by the track, so the caller must
            // already hold them some other way.
            if (taken) {
                taken->append(item);
            }
            // erase returns the item after the removed one, so only the other branch steps
            // forward.
            it = m_items.erase(it);
        } else {
            ++it;
        }
    }
    return firstStart;
}

void Track::removeItems(const QList<Item*>& items)
{
    // A set, so that taking many items out of a long list stays one pass.
    const QSet<Item*> taken(items.cbegin(), items.cend());
    // Compares pointers, not values: an equal note that is a different object stays.
    m_items.removeIf([&taken](Item* item) { return taken.contains(item); });
}

Track::SettingsChange* Track::addSettingsChange(float time, ChannelSettings* settings)
{
    for (const SettingsChange* change : m_settingsChanges) {
        if (change->time() == time) {
            return nullptr;
        }
    }
    // Ownership of settings passes only here, after the time test, which is why a refusal leaves
    // them with the caller.
    auto* change = new SettingsChange(time, settings);
    m_settingsChanges.append(change);
    return change;
}

void Track::addSettingsChanges(const QList<SettingsChange*>& changes)
{
    m_settingsChanges.append(changes);
}

void Track::removeSettingsChange(const SettingsChange* change, bool keep)
{
    // The cast only satisfies the list's element type. The count tells whether the change belonged
    // to this track; one that did not is never deleted.
    const auto removed = m_settingsChanges.removeAll(const_cast<SettingsChange*>(change));
    if (removed > 0 && !keep) {
        delete change;
    }
}

Track::PitchChange* Track::addPitchChange(float time, float pitch)
{
    for (const PitchChange* change : m_pitchChanges) {
        if (change->time() == time) {
            return nullptr;
        }
    }
    auto* change = new PitchChange(time, pitch);
    m_pitchChanges.append(change);
    return change;
}

void Track::addPitchChanges(const QList<PitchChange*>& changes)
{
    m_pitchChanges.append(changes);
}

void Track::removePitchChange(const PitchChange* change, bool keep)
{
    const auto removed = m_pitchChanges.removeAll(const_cast<PitchChange*>(change));
    if (removed > 0 && !keep) {
        delete change;
    }
}

void Track::removePitchChanges(const QList<PitchChange*>& changes)
{
    const QSet<PitchChange*> taken(changes.cbegin(), changes.cend());
    m_pitchChanges.removeIf([&taken](PitchChange* change) { return taken.contains(change); });
}

Track* Track::copy() const
{
    // Fills the lists directly instead of through the add methods, so the order and any duplicates
    // survive.
    auto* track = new Track;
    track->m_usePianoRoll = m_usePianoRoll;
    for (const Item* item : m_items) {
        track->m_items.append(new Item(*item));
    }
    for (const SettingsChange* change : m_settingsChanges) {
        // Each change deletes its own settings, so the copy never shares them.
        ChannelSettings* settings = change->settings() ? change->settings()->copy() : nullptr;
        track->m_settingsChanges.append(new SettingsChange(change->time(), settings));
    }
    for (const PitchChange* change : m_pitchChanges) {
        track->m_pitchChanges.append(new PitchChange(*change));
    }
    return track;
}

void Track::clear()
{
    // Nothing is deleted, so each object needs another owner before this call.
    m_items.clear();
    m_settingsChanges.clear();
    m_pitchChanges.clear();
}

bool Track::empty() const
{
    return m_items.isEmpty() && m_settingsChanges.isEmpty();
}
