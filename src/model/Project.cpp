/*
 * Ties channels, patterns and playlist together and keeps their indices in step. A channel's index
 * is also the track key inside the patterns, and a pattern's index is what playlist items and the
 * front pattern store, so structural edits update these places together. Removing operations can
 * hand the detached tracks, pattern or items to the caller, who may put them back later. Copying
 * duplicates the owned objects, while moving transfers them and leaves the source's lists empty.
 */
#include "model/Project.h"

#include "model/ChannelSettings.h"
#include "model/Pattern.h"
#include "model/Timing.h"
#include "model/Track.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

Project::Info::Info()
    : m_releaseDate(QDate::currentDate())
{
}

// The playlist constructor only stores the pointer and calls nothing on the project, which is
// still being built.
Project::Project()
    : m_playlist(this)
{
}

Project::~Project()
{
    // Playlist items name patterns by index, not by pointer, so the playlist can be destroyed
    // after the patterns are gone.
    qDeleteAll(m_patterns);
}

Project::Project(Project&& other) noexcept
    : m_playlist(this)
{
    takeFieldsFrom(other);
    // The source's patch set is not carried over by a move: takeFieldsFrom keeps the receiver's,
    // and a new receiver gets STANDARD. The copy constructor, in contrast, copies it with the
    // other values.
    m_values.opllType = OPLL::STANDARD;
}

Project& Project::operator=(Project&& other) noexcept
{
    if (this != &other) {
        // The patterns being replaced belong to nobody else.
        qDeleteAll(m_patterns);
        m_patterns.clear();
        takeFieldsFrom(other);
    }
    return *this;
}

void Project::takeFieldsFrom(Project& other)
{
    // Saved first because the next assignment overwrites the whole value block.
    const OPLL::Type opllType = m_values.opllType;
    // The values are copied, so the source keeps its settings even though its lists are emptied
    // below.
    m_values = other.m_values;
    // The project file does not store the patch set, so an installed project keeps this one's.
    m_values.opllType = opllType;
    m_channels = std::move(other.m_channels);
    other.m_channels.clear();
    m_patterns = std::move(other.m_patterns);
    // The destructor deletes whatever is listed, so the source must not keep these pointers.
    other.m_patterns.clear();
    // The playlist keeps pointing at this project, and so do the items it takes over.
    m_playlist = std::move(other.m_playlist);
}

// The playlist is copied before the patterns are. That works because copying an item carries over
// its index and asks for no bar length.
Project::Project(const Project& other)
    : m_values(other.m_values)
    , m_playlist(other.m_playlist, this)
{
    // The members as this copy knows them: a member added outside the value block changes the size and
    // needs its own lines here and in takeFieldsFrom.
    struct Copied {
        Values values;
        QList<Channel> channels;
        QList<Pattern*> patterns;
        Playlist playlist;
    };
    static_assert(sizeof(Project) == sizeof(Copied), "a new member of Project must be copied here");
    m_channels.reserve(other.m_channels.size());
    for (const Channel& channel : other.m_channels) {
        Channel copy = channel;
        // The virtual copy() keeps the concrete settings type and gives the new project its own
        // object, so editing an instrument there leaves the original alone. A channel without
        // settings is copied as it is.
        if (channel.settings())
            copy.setSettings(channel.settings()->copy());
        m_channels.append(copy);
    }
    m_patterns.reserve(other.m_patterns.size());
    for (const Pattern* pattern : other.m_patterns)
        m_patterns.append(pattern->copy());
}

std::unique_ptr<Project> Project::clone() const
{
    return std::unique_ptr<Project>(new Project(*this));
}

// Channels.

void Project::addChannel()
{
    // The number is the new count, so a fourth channel becomes "Channel 4". Patterns need no shift
    // for a channel at the end, and its track is made on demand.
    m_channels.append(Channel(QStringLiteral("Channel %1").arg(m_channels.size() + 1)));
}

void Project::addChannel(int index, const Channel& channel, const QMap<Pattern*, Track*>& tracks)
{
    // An index past the end appends.
    index = std::clamp(index, 0, channelCount());
    for (Pattern* pattern : std::as_const(m_patterns)) {
        // Patterns without a track for the new channel are shifted too, or their higher tracks
        // would belong to the wrong channels.
        pattern->insertChannel(index, tracks.value(pattern, nullptr));
    }
    for (auto it = tracks.cbegin(); it != tracks.cend(); ++it) {
        // The call takes ownership of the passed tracks; one whose pattern is not in this project
        // has nowhere to go and is freed.
        if (!m_patterns.contains(it.key())) {
            delete it.value();
        }
    }
    m_channels.insert(index, channel);
}

Channel Project::removeChannel(int index, QMap<Pattern*, Track*>* tracks)
{
    // A bad index changes nothing and leaves the caller's map untouched.
    if (index < 0 || index >= channelCount()) {
        return Channel();
    }
    for (Pattern* pattern : std::as_const(m_patterns)) {
        // Called even where the channel has no track, because it also moves the higher tracks
        // down.
        Track* track = pattern->removeChannel(index);
        if (!track) {
            continue;
        }
        if (tracks) {
            // Keyed by pattern so that the map can be passed to addChannel to restore the channel.
            // From here on the caller owns these tracks.
            tracks->insert(pattern, track);
        } else {
            delete track;
        }
    }
    return m_channels.takeAt(index);
}

void Project::moveChannelUp(int index)
{
    if (index > 0 && index < channelCount()) {
        swapChannels(index, index - 1);
    }
}

void Project::moveChannelDown(int index)
{
    if (index >= 0 && index < channelCount() - 1) {
        swapChannels(index, index + 1);
    }
}

void Project::swapChannels(int a, int b)
{
    // Checked before anything moves, so tracks and channels are either both swapped or both left
    // alone.
    if (a < 0 || b < 0 || a >= channelCount() || b >= channelCount()) {
        return;
    }
    for (Pattern* pattern : std::as_const(m_patterns)) {
        pattern->swapChannels(a, b);
    }
    m_channels.swapItemsAt(a, b);
}

int Project::indexOfChannel(const Channel& channel) const
{
    for (int i = 0; i < channelCount(); ++i) {
        // Compares addresses, not contents: the reference must come from this project's list, and
        // a copy of a channel gives -1.
        if (&m_channels.at(i) == &channel) {
            return i;
        }
    }
    return -1;
}

bool Project::hasPCM() const
{
    return std::any_of(m_channels.cbegin(), m_channels.cend(), [](const Channel& c) { return c.type() == Channel::PCM; });
}

bool Project::usesOPN() const
{
    return std::any_of(m_channels.cbegin(), m_channels.cend(), [](const Channel& c) { return c.type() == Channel::FM; });
}

bool Project::usesSSG() const
{
    return std::any_of(m_channels.cbegin(), m_channels.cend(), [](const Channel& c) { return c.type() == Channel::SSG; });
}

bool Project::usesOPL() const
{
    // Melody and rhythm channels both count as use of this chip; usesRhythm() tells whether the
    // rhythm part is needed.
    return std::any_of(m_channels.cbegin(), m_channels.cend(), [](const Channel& c) {
        return c.type() == Channel::MELODY || c.type() == Channel::RHYTHM;
    });
}

bool Project::usesRhythm() const
{
    return std::any_of(m_channels.cbegin(), m_channels.cend(), [](const Channel& c) { return c.type() == Channel::RHYTHM; });
}

// Patterns.

Pattern* Project::getPattern(int index)
{
    if (index < 0) {
        index = 0;
    }
    // Fills the gap up to the index with empty patterns, so the result is never null. With two
    // patterns, asking for index 5 appends four.
    while (m_patterns.size() <= index) {
        m_patterns.append(new Pattern);
    }
    return m_patterns[index];
}

Pattern* Project::getPattern(int index) const
{
    // Unlike the non-const overload, this one creates nothing, so callers must handle null.
    if (index < 0 || index >= m_patterns.size()) {
        return nullptr;
    }
    return m_patterns.at(index);
}

Pattern* Project::getFrontPattern()
{
    return getPattern(m_values.frontPattern);
}

Pattern* Project::getFrontPattern() const
{
    return getPattern(m_values.frontPattern);
}

int Project::getPatternBarLength(int index) const
{
    // This method is const, so the lookup uses the overload that creates nothing; measuring a
    // missing pattern gives 0.
    const Pattern* pattern = getPattern(index);
    return pattern ? getPatternBarLength(*pattern) : 0;
}

int Project::getPatternBarLength(const Pattern& pattern) const
{
    // A bar of fewer than one beat only comes from a damaged file; it would divide by zero.
    const int beatsPerBar = std::max(1, m_values.beatsPerBar);
    // Rounds up to whole bars: at 4 beats per bar a length of 9 gives 3 bars, or 12 beats, while 8
    // stays 8 and an empty pattern stays 0.
    const float bars = std::ceil(pattern.getLength() / static_cast<float>(beatsPerBar));
    // The product is formed in 64 bits so that it cannot wrap before it is limited to the int
    // range.
    const long long beats = static_cast<long long>(Timing::saturatingTruncate(bars)) * beatsPerBar;
    return static_cast<int>(std::clamp<long long>(beats, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void Project::clampFrontPattern()
{
    const int last = static_cast<int>(m_patterns.size()) - 1;
    // std::clamp needs an upper bound no lower than the lower one; without patterns last is -1, so
    // the bound is raised to 0 and the front pattern becomes 0.
    m_values.frontPattern = std::clamp(m_values.frontPattern, 0, std::max(0, last));
}

// Only the pattern list and the front pattern change here. Playlist items keep their numbers, so a
// caller that wants the song to stay the same must renumber them, as movePatternUp and
// movePatternDown do.
void Project::swapPatterns(int a, int b)
{
    if (a < 0 || b < 0 || a >= m_patterns.size() || b >= m_patterns.size()) {
        return;
    }
    m_patterns.swapItemsAt(a, b);
    if (m_values.frontPattern == a) {
        m_values.frontPattern = b;
    } else if (m_values.frontPattern == b) {
        m_values.frontPattern = a;
    }
    clampFrontPattern();
}

void Project::movePatternUp(int index)
{
    if (index <= 0 || index >= m_patterns.size()) {
        return;
    }
    swapPatterns(index, index - 1);
    // Both directions go in one call; two separate calls would send every item of the pair to the
    // same pattern. For index 3, items of 3 become 2 and items of 2 become 3.
    m_playlist.renumberPatterns({{index, index - 1}, {index - 1, index}});
}

void Project::movePatternDown(int index)
{
    if (index < 0 || index >= m_patterns.size() - 1) {
        return;
    }
    swapPatterns(index, index + 1);
    m_playlist.renumberPatterns({{index, index + 1}, {index + 1, index}});
}

void Project::insertPattern(int index, Pattern* pattern)
{
    index = std::clamp(index, 0, static_cast<int>(m_patterns.size()));
    m_patterns.insert(index, pattern ? pattern : new Pattern);
    for (Playlist::Item* item : m_playlist.items()) {
        // Inserting at 2 turns items of patterns 2 and 3 into 3 and 4, so they still play the
        // patterns they did before.
        if (item->pattern() >= index) {
            item->setRow(item->pattern() + 1);
        }
    }
    // The front pattern stays on the pattern it showed, wherever that moved.
    if (m_values.frontPattern >= index) {
        ++m_values.frontPattern;
    }
    clampFrontPattern();
}

QList<Playlist::Item*> Project::deletePattern(int index)
{
    QList<Playlist::Item*> items;
    // When the request is refused, takePattern returns null and the delete does nothing. The
    // returned items belong to the caller.
    delete takePattern(index, items);
    return items;
}

Pattern* Project::takePattern(int index, QList<Playlist::Item*>& items)
{
    items.clear();
    // The last remaining pattern cannot be taken; the list was cleared above, so a refusal also
    // reports no items.
    if (m_patterns.size() < 2 || index < 0 || index >= m_patterns.size()) {
        return nullptr;
    }
    Pattern* pattern = m_patterns.takeAt(index);
    for (Playlist::Item* item : m_playlist.items()) {
        if (item->pattern() == index) {
            // Items are only collected here, since removing them would change the list being
            // walked. They keep their old index and so fit again once the pattern is reinserted at
            // that place.
            items.append(item);
        } else if (item->pattern() > index) {
            item->setRow(item->pattern() - 1);
        }
    }
    m_playlist.removeItems(items);
    // Taking the front pattern itself leaves the number alone, so the following pattern becomes
    // the front one. If it was the last, say 3 of 0 to 3, the clamp moves it to 2.
    if (m_values.frontPattern > index) {
        --m_values.frontPattern;
    }
    clampFrontPattern();
    return pattern;
}

// Files.

QString Project::pcmFile() const
{
    // An absolute name needs no base, and without a project path there is none to resolve a
    // relative name against.
    if (m_values.pcmFile.isEmpty() || m_values.path.isEmpty() || QFileInfo(m_values.pcmFile).isAbsolute()) {
        return m_values.pcmFile;
    }
    return QFileInfo(m_values.path).absoluteDir().absoluteFilePath(m_values.pcmFile);
}

void Project::setPCMFile(const QString& file)
{
    // A file beside the project file is stored by name alone, so the pair still resolves after the
    // folder is moved. The comparison uses the path set at the time of the call.
    if (!file.isEmpty() && !m_values.path.isEmpty() && QFileInfo(file).absoluteDir() == QFileInfo(m_values.path).absoluteDir()) {
        m_values.pcmFile = QFileInfo(file).fileName();
    } else {
        m_values.pcmFile = file;
    }
}
