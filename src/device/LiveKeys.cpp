#include "device/LiveKeys.h"

#include "model/ChannelSettings.h"
#include "model/Project.h"
#include "model/ROM.h"
#include "model/Timing.h"
#include "vgm/PCMEncoder.h"
#include "vgm/VGMWriter.h"
#include "vgm/YM2413Encoder.h"
#include "vgm/YM2612Encoder.h"

#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace {

// A live PCM note sounds for 4 beats; the mix is cut there.
constexpr float kPCMNoteBeats = 4.0f;
// More than any sample RAM the targets carry; a larger ROM is cut here.
constexpr qint64 kMaxLivePCMBytes = 16 * 1024 * 1024;

// The PCM in the data bank (as YM2612 data), then the DAC switched on.
QByteArray dataBlock(const QByteArray& bytes)
{
    QByteArray block;
    VGMWriter::dataBlock(block, 0, bytes);
    YM2612Encoder::writeDacOn(block);
    return block;
}

// What a stream's header and set-up were made for: another set needs a new stream.
int chipsOf(const Project& project)
{
    return (project.usesOPN() ? 1 : 0) | (project.usesOPL() ? 2 : 0) | (project.usesRhythm() ? 4 : 0)
        | (project.usesSSG() ? 8 : 0);
}

// Lays over onto mix as the mixer sums its voices: signed about 128, clamped to 0..255.
void layer(QByteArray& mix, const char* over, qsizetype count)
{
    if (mix.size() < count)
        mix.append(count - mix.size(), char(PCMEncoder::kSilence));
    auto* out = reinterpret_cast<quint8*>(mix.data());
    const auto* in = reinterpret_cast<const quint8*>(over);
    for (qsizetype i = 0; i < count; ++i)
        out[i] = quint8(std::clamp(int(out[i]) + int(in[i]) - 128, 0, 255));
}

} // namespace

struct LiveKeys::Note {
    // The note's own copy: an editor may change or delete the channel's settings while the key is held.
    std::unique_ptr<ChannelSettings> settings;
    std::unique_ptr<VGMStream::StreamNoteItem> item;
    bool released = false;
};

LiveKeys::ROMIdentity LiveKeys::ROMIdentity::of(const QString& path)
{
    const QFileInfo info(path);
    return {path, info.exists() ? info.size() : -1, info.exists() ? info.lastModified() : QDateTime()};
}

bool LiveKeys::ROMIdentity::operator==(const ROMIdentity& other) const
{
    return path == other.path && size == other.size && modified == other.modified;
}

LiveKeys::LiveKeys(const Vellophone_Studio::Profile& profile)
    : _compiler(profile)
{
}

LiveKeys::~LiveKeys() { clear(); }

void LiveKeys::disposeQueue()
{
    for (VGMStream::StreamItem* item : _queue) {
        auto* note = dynamic_cast<VGMStream::StreamNoteItem*>(item);
        if (!note || !note->on())
            delete item;
    }
    _queue.clear();
    qDeleteAll(_retired);
    _retired.clear();
}

void LiveKeys::clear()
{
    disposeQueue();
    qDeleteAll(_held);
    _held.clear();
    _ringing.clear();
    _mix.clear();
    _rom = ROMIdentity();
    _romInUse = false;
    _compiler.reset();
    _started = false;
}

QList<int> LiveKeys::heldKeys() const
{
    QList<int> keys;
    for (auto it = _held.cbegin(); it != _held.cend(); ++it) {
        if (!it.value()->released)
            keys.append(it.key());
    }
    return keys;
}

void LiveKeys::release(int key)
{
    Note* live = _held.value(key);
    if (!live || live->released)
        return;
    live->released = true;
    if (live->item->type() == Channel::PCM) {
        _ringing.append(live->item->channel());
        return;
    }
    auto* off = new VGMStream::StreamNoteItem(*live->item);
    _compiler.releaseChannel(off->type(), off->channel());
    off->setOn(false);
    _queue.append(off);
}

void LiveKeys::keyOff(int key) { release(key); }

void LiveKeys::keyOn(const Project& project, Channel::Type type, const ChannelSettings& settings, int key,
                     int velocity)
{
    // Channels added, deleted or retyped since the stream started: its header names other chips.
    if (_started && chipsOf(project) != _chips)
        clear();
    if (type == Channel::PCM) {
        // The bank and the compiler keep the ROM the stream's first PCM key read: a key after the ROM was
        // replaced or rewritten starts a new stream.
        const ROMIdentity rom = ROMIdentity::of(project.pcmFile());
        if (_romInUse && !(rom == _rom))
            clear();
        _rom = rom;
    }
    // A key pressed again while held lets go of its voice first.
    release(key);
    if (Note* previous = _held.take(key))
        _retired.append(previous);

    auto live = std::make_unique<Note>();
    live->settings.reset(settings.copy());
    const ::Note note(key, type == Channel::PCM ? kPCMNoteBeats : 0.0f, std::clamp(velocity, 0, 100));
    live->item = std::make_unique<VGMStream::StreamNoteItem>(0.0f, type, nullptr, note, live->settings.get());

    if (!_started) {
        // A new stream starts from the chips' reset state: the song-wide settings come first.
        if (project.usesOPN())
            _queue.append(new VGMStream::StreamLFOItem(0.0f, project.lfoMode()));
        if (project.usesSSG()) {
            _queue.append(new VGMStream::StreamNoiseFrequencyItem(0.0f, project.ssgNoiseFrequency()));
            _queue.append(new VGMStream::StreamEnvelopeFrequencyItem(0.0f, project.ssgEnvelopeFrequency()));
            _queue.append(new VGMStream::StreamEnvelopeShapeItem(0.0f, project.ssgEnvelopeShape()));
        }
        if (project.usesOPL())
            _queue.append(new VGMStream::StreamUserToneItem(0.0f, project.userTone()));
    }
    _compiler.assignChannel(project, live->item.get(), _queue);
    if (live->item->channel() < 0 && type == Channel::PCM && !_ringing.isEmpty()) {
        _compiler.releaseChannel(Channel::PCM, _ringing.takeFirst());
        _compiler.assignChannel(project, live->item.get(), _queue);
    }
    if (live->item->channel() < 0)
        return;
    _queue.append(live->item.get());
    _held.insert(key, live.release());
}

QByteArray LiveKeys::bend(float pitch, int range)
{
    // Only held notes of a running stream bend: without one there is nothing to append to.
    QByteArray block;
    if (!_started)
        return block;
    for (auto it = _held.cbegin(); it != _held.cend(); ++it) {
        const Note* live = it.value();
        if (live->released || live->item->channel() < 0)
            continue;
        VGMStream::StreamPitchItem bend(0.0f, live->item->type(), nullptr, pitch, range,
                                        live->settings->octaveOffset());
        bend.setChannel(live->item->channel());
        _compiler.encodePitchItem(&bend, live->item->note(), block);
    }
    return block;
}

LiveKeys::Batch LiveKeys::take(const Project& project)
{
    Batch batch;
    batch.starting = !_started;
    _compiler.encode(project, _queue, batch.notes);

    for (VGMStream::StreamItem* item : _queue) {
        auto* note = dynamic_cast<VGMStream::StreamNoteItem*>(item);
        if (note && note->on() && note->type() == Channel::PCM)
            batch.pcm = true;
    }
    const bool firstPCM = batch.pcm && !_romInUse;
    _romInUse = _romInUse || batch.pcm;
    for (auto it = _held.begin(); it != _held.end();) {
        if (it.value()->released) {
            _retired.append(it.value());
            it = _held.erase(it);
        } else {
            ++it;
        }
    }

    if (batch.pcm) {
        switch (_compiler.profile().pcmStrategy()) {
        case Vellophone_Studio::PCMStrategy::Inline:
        case Vellophone_Studio::PCMStrategy::Sequential: {
            // The mix goes to the bank and voice 0 starts on it; playing past the end of the data plays
            // it on. A tick run or byte block would hold back every key pressed while the drum sounds:
            // the engine finishes a run before it reads newer bytes.
            _queue.append(new VGMStream::StreamEndItem(kPCMNoteBeats));
            batch.fresh = _compiler.encodeStandardPCM(project, _queue, -1, -1);
            if (!batch.fresh.isEmpty()) {
                // Length 0: to the end of the bank, which a mix longer than 16 bits could not name.
                PCMEncoder::writeStart(batch.back, 0, 0, 0);
            }
            break;
        }
        default:
            // Also when tone keys started the stream: the bank was empty, so the ROM's offsets hold.
            if (firstPCM) {
                // Only a real sample ROM, and no more of it than a live bank holds.
                const QByteArray rom = ROM::load(project).bytes.left(kMaxLivePCMBytes);
                if (!rom.isEmpty())
                    batch.front = dataBlock(rom);
            }
            break;
        }
    }
    if (batch.starting && project.usesRhythm())
        YM2413Encoder::writeRhythmSetup(batch.front);
    disposeQueue();
    return batch;
}

QByteArray LiveKeys::ringingMix(const QByteArray& fresh, long at, int tempo) const
{
    QByteArray mix = fresh;
    if (at < 0 || at >= _mix.size())
        return mix;
    // Never longer than a live PCM note from now, whatever the tempo was when the last mix was made.
    const int64_t limit = Timing::beatsToSamples64(kPCMNoteBeats, tempo);
    const qsizetype rest = qsizetype(std::min<int64_t>(_mix.size() - at, limit));
    layer(mix, _mix.constData() + at, rest);
    return mix;
}

QByteArray LiveKeys::bytes(Batch& batch, const Project& project, long voiceAt)
{
    if (!batch.fresh.isEmpty()) {
        batch.fresh = batch.starting ? batch.fresh : ringingMix(batch.fresh, voiceAt, project.tempo());
        batch.front.prepend(dataBlock(batch.fresh));
    }
    QByteArray commands = batch.front + batch.notes + batch.back;
    if (batch.starting) {
        commands.prepend(VGMStream::generateHeader(project, commands, -1, 0, 0, false, _compiler.profile(), 0));
        _chips = chipsOf(project);
    }
    return commands;
}

void LiveKeys::taken(Batch& batch)
{
    if (!batch.fresh.isEmpty())
        _mix = std::move(batch.fresh);
}
