#pragma once

#include "model/Channel.h"
#include "model/LoadCheck.h"
#include "model/Note.h"
#include "model/Pattern.h"
#include "model/Playlist.h"
#include "model/Project.h"
#include "model/Track.h"

#include <QByteArray>
#include <QString>

#include <bson/bson.h>

class FMChannelSettings;
class OPLSettings;
namespace at {
class Tensor;
}
namespace DidadUdude {
struct Model;
}
class PCMChannelSettings;
class Settings;

// The program's own documents: the project file (.vlp), patch files (.opn, .opl), PCM layouts (.lay)
// and the single-item documents of the clipboard. One BSON document per file, keys written in a fixed
// order and looked up in that order with one forward cursor (see BSONCursor), so that older documents
// that lack a key, or hold one of another type, still read everything else.
//
// The writers (from...) append their keys to a document the caller has begun; the readers (to...) take
// an iterator at the start of the value's document and start from the value's default. A writer whose
// append libbson refuses (a document past 2 GiB) throws the reason as a const char*, leaving the document
// unfinished; the encoders below catch it and give no bytes.
//
// Reading a file fails only when the file cannot be opened or does not begin with one complete document:
// the readers then throw DECODE_ERROR and why, as a const char* ("error decoding file: not a regular
// file.", "... larger than 256 MiB.", "... the document is not an FM patch."), and the caller keeps its
// present state. Values that the model or the compiler use as indices, counts or divisors are checked
// once a file is read (LoadCheck).
class BSON
{
public:
    static const char* const DECODE_ERROR;

    BSON() {}

    // Project files.
    // The whole document, whatever it holds; empty when libbson cannot build it (past 2 GiB).
    static QByteArray encode(const Project& project);
    // The document a save writes: refused, with no bytes and the reason in refused, when the reader would
    // not open it: a count over a ceiling (see beyondCeilings) or a document larger than kMaxProjectBytes
    // ("the project would be larger than 256 MiB."). Encoding stops as soon as the document is past the
    // size ceiling. refused is null otherwise.
    static QByteArray encode(const Project& project, const char** refused);
    // Why the project reader would refuse what encode writes of the project ("more than 1,024 channels."),
    // or null: a save checks it first and never writes a file that will not open.
    static const char* beyondCeilings(const Project& project);
    // The path becomes the project's path, unless it lies in the temporary folder or among the resources
    // (a template has no file of its own, so Save asks for a name).
    // A document that is damaged, nested too deeply, over a ceiling or not a project at all (no channel
    // and pattern lists, lists of something other than documents) is refused with the decode error
    // followed by the reason ("error decoding file: more than 1,024 channels."). Elements that LoadCheck
    // drops are counted in dropped, so the caller can say what did not open.
    static Project decode(const QString& path, LoadCheck::Dropped* dropped = nullptr);
    // A project document held in memory (a template, a dropped file's bytes); the project has no path.
    static Project decodeData(const QByteArray& data, LoadCheck::Dropped* dropped = nullptr);

    static void fromProject(bson_t* document, const Project& project);
    static Project toProject(bson_iter_t& cursor);
    static void fromChannel(bson_t* document, const Channel& channel);
    static Channel toChannel(bson_iter_t& cursor);
    static void fromProjectInfo(bson_t* document, const Project::Info& info);
    static Project::Info toProjectInfo(bson_iter_t& cursor);

    // Patterns, tracks and the playlist.
    static void fromPattern(bson_t* document, const Pattern& pattern);
    static Pattern toPattern(bson_iter_t& cursor);
    static void fromTrack(bson_t* document, const Track& track);
    static Track toTrack(bson_iter_t& cursor);
    static void fromTrackItem(bson_t* document, const Track::Item* item);
    static Track::Item toTrackItem(bson_iter_t& cursor);
    static void fromNote(bson_t* document, const Note& note);
    static Note toNote(bson_iter_t& cursor);
    static void fromTrackSettingsChange(bson_t* document, const Track::SettingsChange* change);
    // Without settings when the document holds none whose class can be told: toTrack leaves such a change
    // out.
    static Track::SettingsChange toTrackSettingsChange(bson_iter_t& cursor);
    static void fromTrackPitchChange(bson_t* document, const Track::PitchChange* change);
    static Track::PitchChange toTrackPitchChange(bson_iter_t& cursor);
    static void fromPlaylist(bson_t* document, const Playlist& playlist);
    static Playlist toPlaylist(bson_iter_t& cursor, Project* project);
    static void fromPlaylistItem(bson_t* document, const Playlist::Item* item);
    static Playlist::Item toPlaylistItem(bson_iter_t& cursor, Project* project);

    static void fromLFOChange(bson_t* document, const Playlist::LFOChange* change);
    static void fromNoiseFrequencyChange(bson_t* document, const Playlist::NoiseFrequencyChange* change);
    static void fromEnvelopeFrequencyChange(bson_t* document, const Playlist::EnvelopeFrequencyChange* change);
    static void fromEnvelopeShapeChange(bson_t* document, const Playlist::EnvelopeShapeChange* change);
    static void fromUserToneChange(bson_t* document, const Playlist::UserToneChange* change);
    static Playlist::LFOChange toLFOChange(bson_iter_t& cursor);
    static Playlist::NoiseFrequencyChange toNoiseFrequencyChange(bson_iter_t& cursor);
    static Playlist::EnvelopeFrequencyChange toEnvelopeFrequencyChange(bson_iter_t& cursor);
    static Playlist::EnvelopeShapeChange toEnvelopeShapeChange(bson_iter_t& cursor);
    static Playlist::UserToneChange toUserToneChange(bson_iter_t& cursor);

    // Patch and layout files: exactly the value's own toBSON() document (empty when it cannot be built).
    static QByteArray encodeSettings(const Settings* settings);
    // Each returns a new object (the caller owns it). A document of another kind (a project, another
    // patch type, any other BSON) is refused with DECODE_ERROR naming the kind wanted.
    static FMChannelSettings* decodeOPNPatch(const QString& path);
    static OPLSettings* decodeOPLPatch(const QString& path);
    static PCMChannelSettings* decodePCMLayout(const QString& path);
    // The same from a document in memory (a dropped file's bytes).
    static FMChannelSettings* decodeOPNPatchData(const QByteArray& data);
    static OPLSettings* decodeOPLPatchData(const QByteArray& data);
    static PCMChannelSettings* decodePCMLayoutData(const QByteArray& data);

    // Clipboard data ("application/bson"): exactly one document, nothing after it, holding the array
    // "playlistItems" (playlist editor) or "trackItems" (piano roll). The readers treat the data as
    // outside input: data that is not exactly one such document, or holds more elements than a
    // playlist or track may, gives an empty list; an element whose values are out of range is skipped.
    // The items returned are new and belong to the caller. The writers give empty data for a list
    // libbson cannot hold.
    static QByteArray encodePlaylistClipboard(const QList<Playlist::Item*>& items);
    // An element needs a "time" (double, 0 to the longest song) and a "pattern" (int32, 0 to
    // patternCount - 1); others are skipped. At most room items are read; the rest of a longer list is
    // left. Data over kMaxPlaylistClipboardBytes gives an empty list before anything of it is read.
    static QList<Playlist::Item*> decodePlaylistClipboard(const QByteArray& data, Project* project, int patternCount,
                                                          int room = LoadCheck::kMaxPlaylistItems);
    static QByteArray encodeTrackClipboard(const QList<Track::Item*>& items);
    // Notes need a finite time (negative becomes 0), a key 0-127, a duration above 0 and a velocity
    // 0-100; others are skipped.
    static QList<Track::Item*> decodeTrackClipboard(const QByteArray& data);

    // Largest document a file of each kind may hold. A project keeps within a few hundred bytes per note;
    // a patch or layout is a few kilobytes at most.
    static constexpr qint64 kMaxProjectBytes = qint64(256) << 20;
    static constexpr qint64 kMaxSettingsBytes = qint64(1) << 20;
    // A whole playlist of placements takes some 4 MB on the clipboard.
    static constexpr qint64 kMaxPlaylistClipboardBytes = qint64(16) << 20;

    // The songmaker's tensor and model documents (model/TensorDocument.cpp, in vello_model_tensors, which
    // links libtorch; include model/NetworkModel.h to use them). A tensor reads back as 32-bit floats. The
    // readers throw DidadUdude::ModelRefused, with why, for what cannot be a tensor: ragged arrays, nesting
    // deeper than four levels, more than 4096 elements in one dimension.
    static void fromTensor(bson_t* document, const at::Tensor& tensor);
    static at::Tensor toTensor(bson_iter_t& element);
    static void fromModel(bson_t* document, const DidadUdude::Model& model);
    // Each tensor's shape is taken from its arrays before its values are read. With an input width, a
    // first-layer weight tensor of another width is refused from that shape alone.
    static DidadUdude::Model toModel(bson_iter_t& cursor, int64_t inputWidth = 0);
};
