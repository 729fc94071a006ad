/*
 * Forwards calls to the two devices it owns. Song transport and position go to the first; keys,
 * bends and sync() go to the second, so live input does not touch the song's state. stop() and the
 * patch set reach both, and late renders are summed. In the other direction, the devices' signals
 * are re-emitted as the pair's own.
 */
#include "device/Vellophone_Dual.h"

Vellophone_Dual::Vellophone_Dual(Vellophone* first, Vellophone* second)
    : _first(first)
    , _second(second)
{
    for (Vellophone* device : {_first, _second}) {
        connect(device, &Vellophone::pcmUploadStarted, this, &Vellophone::pcmUploadStarted);
        connect(device, &Vellophone::pcmUploadFinished, this, &Vellophone::pcmUploadFinished);
    }
    // The song device's end reaches listeners of the pair (the transport resets its play state on it);
    // the live device never ends a song, so its stop is not relayed.
    connect(_first, &Vellophone::stopped, this, &Vellophone::stopped);
}

Vellophone_Dual::~Vellophone_Dual()
{
    // A device is built without a QObject parent, so the pair has to delete both itself.
    delete _first;
    delete _second;
}

uint32_t Vellophone_Dual::position() { return _first->position(); }

void Vellophone_Dual::setPosition(float beats) { _first->setPosition(beats); }

void Vellophone_Dual::play(const QByteArray& vgm, const Vellophone_Studio::Profile& profile, int offset,
                           int currentOffset, bool positionOnly)
{
    _first->play(vgm, profile, offset, currentOffset, positionOnly);
}

void Vellophone_Dual::resume(const QByteArray& vgm, const Vellophone_Studio::Profile& profile, int offset, int into,
                             bool positionOnly)
{
    _first->resume(vgm, profile, offset, into, positionOnly);
}

void Vellophone_Dual::play() { _first->play(); }

void Vellophone_Dual::pause() { _first->pause(); }

void Vellophone_Dual::stop()
{
    // The second is stopped too, so that live keys do not outlast the song; only the first one's
    // stopped() is passed on.
    _first->stop();
    _second->stop();
}

// Asks the song device alone: keys sounding on the second do not make the pair count as playing.
bool Vellophone_Dual::isPlaying() const { return _first->isPlaying(); }

bool Vellophone_Dual::isPaused() const { return _first->isPaused(); }

void Vellophone_Dual::keyOn(const Project& project, Channel::Type type, const ChannelSettings& settings, int key,
                            int velocity)
{
    _second->keyOn(project, type, settings, key, velocity);
}

void Vellophone_Dual::keyOff(int key) { _second->keyOff(key); }

void Vellophone_Dual::pitchBend(float pitch, int range) { _second->pitchBend(pitch, range); }

void Vellophone_Dual::sync() { _second->sync(); }

void Vellophone_Dual::setOPLLPatchset(OPLL::Type type)
{
    _first->setOPLLPatchset(type);
    _second->setOPLLPatchset(type);
}

long Vellophone_Dual::lateRenders() const
{
    return _first->lateRenders() + _second->lateRenders();
}

bool Vellophone_Dual::uploadPCM(const QByteArray& data)
{
    // The second is offered the block only if the first returns false.
    return _first->uploadPCM(data) || _second->uploadPCM(data);
}
