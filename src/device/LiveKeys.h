// The keys, pads and bends played on a device between songs. They form a stream of their own: the first
// batch starts it (header and the chips' song-wide settings), every later batch is appended to it, so a
// key pressed while the stream sounds is heard from the next rendered buffer on. This object only writes
// the commands; the device hands them to its engine. GUI thread only.
#ifndef LIVEKEYS_H
#define LIVEKEYS_H

#include "settings/VellophoneStudio.h"
#include "model/Channel.h"
#include "vgm/VGMStream.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

class ChannelSettings;
class Project;

class LiveKeys
{
public:
    // What one sync hands to the engine.
    struct Batch {
        // The batch starts a new stream: the engine loads it rather than appending.
        bool starting = false;
        // A PCM key sounds in it.
        bool pcm = false;
        // Before the notes: the sample bank and the set-up; after them: the start of the mixed voice.
        QByteArray front;
        QByteArray notes;
        QByteArray back;
        // The new keys' PCM mix, for the bank once what still sounds of the last mix is laid under it.
        QByteArray fresh;

        // Whether the bytes need to know where the engine's voice 0 has got to in the last mix.
        bool layersOverLastMix() const { return !fresh.isEmpty() && !starting; }
    };

    explicit LiveKeys(const Vellophone_Studio::Profile& profile);
    ~LiveKeys();
    LiveKeys(const LiveKeys&) = delete;
    LiveKeys& operator=(const LiveKeys&) = delete;

    // Forgets the stream and every key: the next batch starts a new one.
    void clear();
    // The engine plays this object's stream.
    bool started() const { return _started; }
    void setStarted() { _started = true; }

    // The held keys, not yet let go.
    QList<int> heldKeys() const;

    // Queues a note with its own copy of the settings. A key held again lets go of its voice first; a key
    // that finds every voice of its type sounding is dropped, not stolen.
    void keyOn(const Project& project, Channel::Type type, const ChannelSettings& settings, int key, int velocity);
    // Queues the note-off of a held key and frees its voice; the note stays held until the next batch.
    void keyOff(int key);
    // The pitch commands for every held note of a started stream; empty when there is nothing to bend.
    QByteArray bend(float pitch, int range);

    bool hasQueued() const { return !_queue.isEmpty(); }
    // Compiles the queue into a batch and empties it.
    Batch take(const Project& project);
    // The whole bytes of a batch. voiceAt: where the engine's PCM voice 0 stands in the last mix (bytes;
    // negative when it is not in it), read under the engine's lock so that it cannot move on meanwhile.
    QByteArray bytes(Batch& batch, const Project& project, long voiceAt);
    // The engine took the batch: its mix is the one in the bank from now on.
    void taken(Batch& batch);

private:
    struct Note;
    // A sample ROM file as the stream last read it: another path, or the file rewritten, needs a new stream.
    struct ROMIdentity {
        QString path;
        qint64 size = -1;
        QDateTime modified;

        static ROMIdentity of(const QString& path);
        bool operator==(const ROMIdentity& other) const;
    };

    // Everything queued that no held note owns, and the notes let go, are freed.
    void disposeQueue();
    void release(int key);
    // The fresh mix with what still sounds of the last mix from `at` laid under it.
    QByteArray ringingMix(const QByteArray& fresh, long at, int tempo) const;

    VGMStream _compiler;
    bool _started = false;
    QMap<int, Note*> _held;
    QList<Note*> _retired;
    QList<VGMStream::StreamItem*> _queue;
    // Voices of let-go PCM keys whose samples may still sound, oldest first. A pad is tapped, not held,
    // so its sample plays out; its voice is only taken back when a new PCM key finds no other.
    QList<int> _ringing;
    // Where the device mixes live PCM itself: the mix in the bank, which voice 0 plays.
    QByteArray _mix;
    // The sample ROM the stream's PCM comes from (in the bank, in the compiler), once a PCM key has sounded.
    ROMIdentity _rom;
    bool _romInUse = false;
    // The chips the stream's header and set-up were made for.
    int _chips = 0;
};

#endif
