/*
 * Keeps the playback clock of a device without making any sound. Time is held as nanoseconds
 * gathered so far plus, while playing, those on a running timer; asking for the position turns the
 * sum into samples and folds it into the loop of the stream or project. Starting playback also
 * announces an upload, whose end a timer on this object's thread reports later. The clock state
 * and the PCM sink are shared between threads under one mutex, and signals are emitted with it
 * released.
 */
#include "device/Vellophone_Standin.h"

#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Timing.h"
#include "model/VGMHeader.h"

#include <QTimer>

#include <cmath>

namespace {

constexpr double kNanosecondsPerSample = 1e9 / Timing::kSampleRateHz;
// A header field, 0 where the data ends before it.
uint32_t headerField(const QByteArray& data, int offset)
{
    if (data.size() < offset + 4)
        return 0;
    return VGMHeader::field(data.constData(), offset);
}

// start + (samples - start) folded into [start, end); samples before start are left alone.
int64_t foldInto(int64_t samples, int64_t start, int64_t end)
{
    // An empty or reversed range would make the modulo below divide by zero or fold wrongly, so it
    // leaves the position as it is.
    if (start < 0 || end <= start || samples < start)
        return samples;
    // With start 100 and end 300, sample 750 gives 100 + 650 % 200 = 150.
    return start + (samples - start) % (end - start);
}

} // namespace

Vellophone_Standin::Vellophone_Standin(const Project& project)
    : _project(&project)
    , _uploadNotifier(new WakeupNotifier(this))
{
    connect(_uploadNotifier, &WakeupNotifier::woken, this, &Vellophone_Standin::startUploadTimer);
}

Vellophone_Standin::~Vellophone_Standin() = default;

double Vellophone_Standin::nanosecondsPerBeat() const
{
    const int tempo = _project->tempo() > 0 ? _project->tempo() : 1;
    // A minute is 6e10 ns, so tempo 120 gives 5e8 ns, half a second per beat.
    return 6e10 / tempo;
}

int64_t Vellophone_Standin::beatsToSamples(float beats) const
{
    return Timing::beatsToSamples64(beats, _project->tempo());
}

void Vellophone_Standin::announceUpload()
{
    Q_EMIT pcmUploadStarted();
    // play() may come from a compile worker, which has no event loop: the timer runs on our thread.
    ++_pendingUploads;
    _uploadNotifier->post();
}

void Vellophone_Standin::startUploadTimer()
{
    // Taking the whole count at once gives each announced upload its own finish signal even if
    // several posts arrive as one wake-up; a later wake-up then finds 0 and does nothing.
    for (int uploads = _pendingUploads.exchange(0); uploads > 0; --uploads)
        QTimer::singleShot(kUploadMilliseconds, Qt::PreciseTimer, this, &Vellophone::pcmUploadFinished);
}

uint32_t Vellophone_Standin::position()
{
    QMutexLocker lock(&_mutex);
    int64_t nanoseconds = _accumulatedNs;
    if (_playing)
        nanoseconds += _timer.nsecsElapsed();
    int64_t samples = int64_t(double(nanoseconds) / kNanosecondsPerSample);

    if (_length >= 0) {
        const int64_t total = _length;
        if (_loopStart >= 0 && _loopStart < total)
            samples = foldInto(samples, _loopStart, total);
        else if (samples > total)
            samples = total; // no loop: the song has ended where it ends
    } else if (_loopStart >= 0) {
        if (_project->playMode() == Project::SONG) {
            const Playlist& playlist = _project->playlist();
            if (playlist.doesLoop())
                samples = foldInto(samples, beatsToSamples(playlist.loopOffset()), beatsToSamples(playlist.getLength()));
        } else {
            samples = foldInto(samples, 0, beatsToSamples(float(_project->getPatternBarLength(_project->frontPattern()))));
        }
    }
    // A position set before beat 0 would otherwise wrap to a huge unsigned value.
    return uint32_t(std::max<int64_t>(0, samples));
}

void Vellophone_Standin::setPosition(float beats)
{
    QMutexLocker lock(&_mutex);
    _accumulatedNs = int64_t(double(beats) * nanosecondsPerBeat());
    // Time run before the jump must not be added to the new position.
    if (_playing)
        _timer.restart();
}

void Vellophone_Standin::play(const QByteArray& vgm, const Vellophone_Studio::Profile&, int offset, int, bool)
{
    announceUpload();
    const uint32_t total = headerField(vgm, VGMHeader::kTotalSamplesField);
    // A loop longer than the song would make the unsigned subtraction below wrap.
    const uint32_t loop = std::min(headerField(vgm, VGMHeader::kLoopSamplesField), total);
    QMutexLocker lock(&_mutex);
    // Total 1000 with loop 400 starts the loop at 600; loop 0 gives 1000, which position() takes
    // as no loop and stops at the end.
    _loopStart = int(std::min<uint32_t>(total - loop, uint32_t(INT32_MAX)));
    _length = total;
    // As the emulator: the stream starts at offset, so that is where the clock counts from.
    _accumulatedNs = int64_t(double(std::max(offset, 0)) * kNanosecondsPerSample);
    _playing = true;
    _paused = false;
    _timer.restart();
}

void Vellophone_Standin::play()
{
    announceUpload();
    QMutexLocker lock(&_mutex);
    _playing = true;
    _paused = false;
    _timer.restart();
}

void Vellophone_Standin::pause()
{
    QMutexLocker lock(&_mutex);
    // Banked before the flag is cleared, so play() continues from here and a second pause adds
    // nothing.
    if (_playing)
        _accumulatedNs += _timer.nsecsElapsed();
    _playing = false;
    _paused = true;
}

void Vellophone_Standin::stop()
{
    {
        QMutexLocker lock(&_mutex);
        _playing = false;
        _paused = false;
        _accumulatedNs = 0;
        // Sends position() back to the project's own loop range.
        _length = -1;
    }
    Q_EMIT stopped();
}

bool Vellophone_Standin::isPlaying() const
{
    QMutexLocker lock(&_mutex);
    return _playing;
}

bool Vellophone_Standin::isPaused() const
{
    QMutexLocker lock(&_mutex);
    return _paused;
}

void Vellophone_Standin::keyOn(const Project&, Channel::Type, const ChannelSettings&, int, int) {}

void Vellophone_Standin::keyOff(int) {}

void Vellophone_Standin::pitchBend(float, int) {}

void Vellophone_Standin::sync() {}

void Vellophone_Standin::setPCMSink(PCMSink sink)
{
    QMutexLocker lock(&_mutex);
    _pcmSink = std::move(sink);
}

bool Vellophone_Standin::uploadPCM(const QByteArray& data)
{
    PCMSink sink;
    {
        QMutexLocker lock(&_mutex);
        // Copied so that the sink runs without the lock and may call back into this object.
        sink = _pcmSink;
    }
    Q_EMIT pcmUploadStarted();
    if (sink)
        sink(data);
    Q_EMIT pcmUploadFinished();
    return true;
}
