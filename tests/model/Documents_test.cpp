/*
 * Pins how patterns, tracks, notes, playlists and channel settings are written to BSON and what
 * the readers make of documents that are incomplete, mistyped or out of order. Writing tests fill
 * a bson_t through a BSON::from... function and look at its JSON text or read it back. Reading
 * tests parse literal JSON into a BsonDoc and hand an iterator over it to a BSON::to... function,
 * or call readInto() on an existing object. An iterator points into the document's bytes, so the
 * BsonDoc has to stay alive while it is read.
 */
#include "model/BSON.h"
#include "model/FMChannelSettings.h"
#include "model/MelodyChannelSettings.h"
#include "model/NoiseChannelSettings.h"
#include "model/SSGChannelSettings.h"

#include "model/support/BsonFixture.h"
#include "model/support/ProjectCompare.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A document built by one of the writers, as relaxed JSON.
template <typename Write>
std::string written(const Write& write)
{
    // The writers append to a document that already exists, so an empty one is made for them
    // first. The wrapper around it lasts only for the return statement; the text is what the
    // caller keeps.
    bson_t* document = bson_new();
    write(document);
    return BsonDoc(document).json();
}

} // namespace

TEST(PatternDocument, UnnamedPatternWritesNoNameAndTracksByChannel)
{
    Pattern pattern;
    // The whole text is compared, so this also shows that "tracks" is written when there are none,
    // while an unset name leaves no key behind.
    EXPECT_EQ(written([&](bson_t* d) { BSON::fromPattern(d, pattern); }), R"({ "tracks" : {  } })");

    pattern.setName("Intro");
    // Asking for a track creates it. 3 is asked for before 0, so that the order found below comes
    // from the channel index and not from the order of creation.
    pattern.getTrack(3);
    pattern.getTrack(0);
    const std::string json = written([&](bson_t* d) { BSON::fromPattern(d, pattern); });
    // Equal positions mean that the first "name" in the text is the one holding "Intro". The name
    // read back further down confirms that it is there.
    EXPECT_EQ(json.find(R"("name" : "Intro")"), json.find("\"name\""));
    EXPECT_LT(json.find(R"("0" : {)"), json.find(R"("3" : {)"));

    const BsonDoc read = BsonDoc::fromJson(json.c_str());
    bson_iter_t it = read.iter();
    const Pattern back = BSON::toPattern(it);
    EXPECT_EQ(back.name(), "Intro");
    EXPECT_EQ(back.tracks().keys(), QList<int>({0, 3}));
}

TEST(PatternDocument, TrackKeysThatAreNotNumbersGoToChannelZero)
{
    const BsonDoc document = BsonDoc::fromJson(
        R"({"tracks": {"x": {"usePianoRoll": true}, "2": {}, "2": {"items": [{"time": 1.0}]}}})");
    bson_iter_t it = document.iter();
    const Pattern pattern = BSON::toPattern(it);
    // Three keys make two tracks: "x" is no number and lands on 0, and both "2" keys share index
    // 2. The first "2" is empty and the second has one item, so the item count tells which of them
    // was kept.
    EXPECT_EQ(pattern.tracks().keys(), QList<int>({0, 2}));
    EXPECT_TRUE(pattern.tracks()[0]->doesUsePianoRoll());
    // The later track under one index replaces the earlier.
    EXPECT_EQ(pattern.tracks()[2]->items().size(), 1);
}

TEST(TrackDocument, EmptyListsAndThePianoRollFlag)
{
    // The flag stands after the three empty arrays, so finding it also shows that an empty list
    // does not end the read.
    const BsonDoc document =
        BsonDoc::fromJson(R"({"items": [], "settingsChanges": [], "pitchChanges": [], "usePianoRoll": true})");
    bson_iter_t it = document.iter();
    const Track track = BSON::toTrack(it);
    EXPECT_TRUE(track.items().isEmpty());
    EXPECT_TRUE(track.settingsChanges().isEmpty());
    EXPECT_TRUE(track.pitchChanges().isEmpty());
    EXPECT_TRUE(track.doesUsePianoRoll());
}

TEST(TrackDocument, SettingsChangesChooseTheirClassFromTheTypeText)
{
    // Both values differ from the default patch, which has algorithm 4 and a multiplier of 2 at
    // this operator. Settings that came back as mere defaults would therefore fail the comparison.
    FMChannelSettings patch;
    patch.algorithm().setAlgorithm(5);
    patch.operators()[2].setMul(9);
    Track track;
    // The track gets a copy, which leaves patch as an independent object to compare the result
    // with.
    track.addSettingsChange(2.0f, patch.copy());
    bson_t* document = bson_new();
    BSON::fromTrack(document, track);
    const BsonDoc written(document);
    bson_iter_t it = written.iter();
    const Track current = BSON::toTrack(it);
    ASSERT_EQ(current.settingsChanges().size(), 1);
    EXPECT_EQ(current.settingsChanges()[0]->time(), 2.0f);
    file_test::expectSameSettings(&patch, current.settingsChanges()[0]->settings());

    // The class of the settings stands under "_type" in the first two changes and under "type" in
    // the last. "type" is also the key of the noise type, so the last change holds it twice and
    // only the order tells them apart: the first, "NOISE", gives the class and the second,
    // "WHITE", the noise type.
    const BsonDoc earlier = BsonDoc::fromJson(R"({"settingsChanges": [
        {"time": 1.0, "settings": {"volume": 80, "_type": "FM",
                                   "operators": [{"mul": 3}, {"mul": 4}], "algorithm": {"algorithm": 6}}},
        {"time": 2.0, "settings": {"volume": 70, "_type": "NOISE", "type": "WHITE", "shiftRate": "1/1024"}},
        {"time": 3.0},
        {"time": 4.0, "settings": {"volume": 60}},
        {"time": 5.0, "settings": {"volume": 50, "type": "NOISE", "pitchRange": 2, "octaveOffset": 0,
                                   "type": "WHITE", "shiftRate": "1/2048"}}
    ]})");
    bson_iter_t earlierIt = earlier.iter();
    const Track old = BSON::toTrack(earlierIt);
    // Changes without settings, or without a type text, are left out.
    ASSERT_EQ(old.settingsChanges().size(), 3);
    // Of the five changes those at 3.0 and 4.0 are gone, so indexes 0, 1 and 2 stand for the times
    // 1.0, 2.0 and 5.0. The cast gives null if the reader chose another class, and the assertion
    // after it stops the test before the pointer is used.
    auto* fm = dynamic_cast<const FMChannelSettings*>(old.settingsChanges()[0]->settings());
    ASSERT_NE(fm, nullptr);
    EXPECT_EQ(fm->volume(), 80);
    EXPECT_EQ(fm->operators()[0].mul(), 3);
    EXPECT_EQ(fm->operators()[1].mul(), 4);
    // An operator the document leaves out keeps the default patch's.
    EXPECT_EQ(fm->operators()[2].mul(), FMChannelSettings().operators()[2].mul());
    EXPECT_EQ(fm->algorithm().algorithm(), 6);
    auto* noise = dynamic_cast<const NoiseChannelSettings*>(old.settingsChanges()[1]->settings());
    ASSERT_NE(noise, nullptr);
    EXPECT_EQ(noise->noiseType(), NoiseChannelSettings::WHITE);
    EXPECT_EQ(noise->shiftRate(), NoiseChannelSettings::RATE_1024);
    auto* present = dynamic_cast<const NoiseChannelSettings*>(old.settingsChanges()[2]->settings());
    ASSERT_NE(present, nullptr);
    EXPECT_EQ(present->noiseType(), NoiseChannelSettings::WHITE);
    EXPECT_EQ(present->shiftRate(), NoiseChannelSettings::RATE_2048);
}

// The single settings-change reader gives the change as a value, as the other item readers do; one whose
// class cannot be told comes back without settings.
TEST(TrackDocument, SettingsChangeReaderGivesTheChangeAsAValue)
{
    const BsonDoc noise = BsonDoc::fromJson(
        R"({"time": 2.5, "settings": {"volume": 70, "_type": "NOISE", "type": "WHITE", "shiftRate": "1/1024"}})");
    bson_iter_t it = noise.iter();
    const Track::SettingsChange change = BSON::toTrackSettingsChange(it);
    EXPECT_EQ(change.time(), 2.5f);
    auto* settings = dynamic_cast<const NoiseChannelSettings*>(change.settings());
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->volume(), 70);
    EXPECT_EQ(settings->noiseType(), NoiseChannelSettings::WHITE);

    const BsonDoc untyped = BsonDoc::fromJson(R"({"time": 4.0, "settings": {"volume": 60}})");
    bson_iter_t untypedIt = untyped.iter();
    const Track::SettingsChange without = BSON::toTrackSettingsChange(untypedIt);
    // The track reader drops such a change, but here its time survives. A caller of this function
    // has to test settings() for null before using it.
    EXPECT_EQ(without.time(), 4.0f);
    EXPECT_EQ(without.settings(), nullptr);
}

TEST(NoteDocument, MissingOrMistypedKeysKeepTheItemDefaults)
{
    struct Case {
        const char* json;
        float time;
        int key;
        float duration;
        int velocity;
    };
    // Types must match exactly: in the fourth row 3 and 2 are integers where doubles are wanted,
    // 61.0 is a double where an int32 is wanted, and the velocity is an int64, so all four fields
    // keep their defaults of 0, 0, 0 and 100. The first row shows that a failed search does not
    // move the cursor: "time" is missing, yet "note" is still found.
    const Case cases[] = {
        {R"({"note": {"velocity": 64}})", 0.0f, 0, 0.0f, 64},
        {R"({})", 0.0f, 0, 0.0f, 100},
        {R"({"time": 2.5, "note": {"key": 61, "duration": 0.5, "velocity": 90}})", 2.5f, 61, 0.5f, 90},
        {R"({"time": 3, "note": {"key": 61.0, "duration": 2, "velocity": {"$numberLong": "7"}}})", 0.0f, 0, 0.0f, 100},
        // Keys out of writer order: once "time" is found, "note" before it lies behind the cursor.
        {R"({"note": {"key": 50}, "time": 1.0})", 1.0f, 0, 0.0f, 100},
    };
    for (const Case& c : cases) {
        // All rows share the same assertions, so the JSON is added to a failure message to tell
        // which row failed.
        SCOPED_TRACE(c.json);
        const BsonDoc document = BsonDoc::fromJson(c.json);
        bson_iter_t it = document.iter();
        const Track::Item item = BSON::toTrackItem(it);
        EXPECT_EQ(item.time(), c.time);
        EXPECT_EQ(item.note().key(), c.key);
        EXPECT_EQ(item.note().duration(), c.duration);
        EXPECT_EQ(item.note().velocity(), c.velocity);
    }
}

// The piano roll's and the playlist editor's clipboard hold these single-item documents.
TEST(ClipboardItems, NoteAndPlaylistItemsRoundTrip)
{
    // 3.25 and 0.75 are exact in binary, so they pass from float to double and back unchanged and
    // the text shows no rounding digits.
    const Track::Item item(3.25f, Note(67, 0.75f, 42));
    bson_t* document = bson_new();
    BSON::fromTrackItem(document, &item);
    const BsonDoc itemDocument(document);
    // Comparing the full text fixes the key order too. The reader depends on it, since it finds
    // "note" only after "time".
    EXPECT_EQ(itemDocument.json(),
              R"({ "time" : 3.25, "note" : { "key" : 67, "duration" : 0.75, "velocity" : 42 } })");
    bson_iter_t it = itemDocument.iter();
    EXPECT_TRUE(BSON::toTrackItem(it) == item);

    Project project;
    const Playlist::Item placed(&project, 16.0f, 3);
    document = bson_new();
    BSON::fromPlaylistItem(document, &placed);
    const BsonDoc placedDocument(document);
    EXPECT_EQ(placedDocument.json(), R"({ "time" : 16.0, "pattern" : 3 })");
    bson_iter_t placedIt = placedDocument.iter();
    // The document stores just the time and the pattern index, so the caller has to supply the
    // project that the new item belongs to.
    const Playlist::Item back = BSON::toPlaylistItem(placedIt, &project);
    EXPECT_TRUE(back == placed);
    EXPECT_EQ(back.project(), &project);
}

TEST(PlaylistDocument, EmptyPlaylistWritesSixEmptyArraysAndReadsBack)
{
    Project project;
    // All six lists are written even when empty. The two literals are joined into one string, and
    // the space that ends the first is part of the expected text.
    EXPECT_EQ(written([&](bson_t* d) { BSON::fromPlaylist(d, project.playlist()); }),
              R"({ "loopOffset" : -1.0, "items" : [  ], "lfoChanges" : [  ], "noiseFrequencyChanges" : [  ], )"
              R"("envelopeFrequencyChanges" : [  ], "envelopeShapeChanges" : [  ], "userToneChanges" : [  ] })");
}

TEST(PlaylistDocument, NumbersAcceptInt64WherePatternsDoNot)
{
    Project project;
    const BsonDoc document = BsonDoc::fromJson(R"({
        "items": [{"time": 2.0, "pattern": {"$numberLong": "4"}}, {}],
        "lfoChanges": [{"time": 1.0, "mode": {"$numberLong": "3"}}],
        "noiseFrequencyChanges": [{"time": 2.0, "frequency": 12}],
        "envelopeFrequencyChanges": [{"frequency": {"$numberLong": "300"}}],
        "envelopeShapeChanges": [{"time": 3.0, "shape": {"att": true, "hold": true}}],
        "userToneChanges": [{"time": 4.0, "tone": {"fb": 6}}]})");
    bson_iter_t it = document.iter();
    const Playlist playlist = BSON::toPlaylist(it, &project);
    ASSERT_EQ(playlist.items().size(), 2);
    // The stored 4 is an int64, and a pattern index is read from an int32 only, so it stays at its
    // default of 0. The LFO mode and the envelope frequency below do take their int64 values, 3
    // and 300.
    EXPECT_EQ(playlist.items()[0]->pattern(), 0);
    EXPECT_EQ(playlist.items()[0]->time(), 2.0f);
    EXPECT_EQ(playlist.items()[1]->time(), 0.0f) << "an empty element reads as defaults";
    EXPECT_EQ(playlist.items()[0]->project(), &project);
    EXPECT_EQ(playlist.lfoChanges()[0]->mode(), 3);
    EXPECT_EQ(playlist.noiseFrequencyChanges()[0]->frequency(), 12);
    EXPECT_EQ(playlist.envelopeFrequencyChanges()[0]->frequency(), 300);
    // This change has no "time": the field falls back to 0 and the frequency after it is still
    // read.
    EXPECT_EQ(playlist.envelopeFrequencyChanges()[0]->time(), 0.0f);
    EXPECT_TRUE(playlist.envelopeShapeChanges()[0]->shape().att());
    EXPECT_TRUE(playlist.envelopeShapeChanges()[0]->shape().hold());
    // "cont" is not in the document, and a missing flag reads as false.
    EXPECT_FALSE(playlist.envelopeShapeChanges()[0]->shape().cont());
    EXPECT_EQ(playlist.userToneChanges()[0]->userTone().fb(), 6);
    // Without a "loopOffset" key the playlist keeps -1, the value that a new project's playlist
    // writes.
    EXPECT_EQ(playlist.loopOffset(), -1.0f);
}

// New channels sound at once, but what a file stores is what it plays: the silent settings that the
// earlier defaults wrote come back as they were, not as today's defaults.
TEST(ChannelSettingsDocument, StoredSettingsLoadAsTheyAre)
{
    // Attack 0 and release 15 differ from the default patch's 31 and 7 in every operator, so a
    // field left at its default would show. The multiplier of 1 tells something only at the third
    // operator, whose default is 2.
    const std::string op =
        R"({"envelope": {"ar": 0, "t1l": 0, "d1r": 0, "t2l": 0, "d2r": 0, "rr": 15}, "mul": 1, "dt": 0, "rs": 0, "am": false})";
    FMChannelSettings fm;
    // The joined string is a temporary that lives until the end of the full statement, so the
    // pointer from c_str() stays valid while the document is parsed and read.
    BsonDoc::fromJson((R"({"volume": 100, "_type": "FM", "operators": [)" + op + "," + op + "," + op + "," + op
                       + R"(], "algorithm": {"algorithm": 0, "feedback": 0}})")
                          .c_str())
        .readInto(fm);
    for (const OPNOperatorSettings& stored : fm.operators()) {
        EXPECT_EQ(stored.envelopeSettings().ar(), 0);
        EXPECT_EQ(stored.envelopeSettings().t1l(), 0);
        EXPECT_EQ(stored.envelopeSettings().rr(), 15);
        EXPECT_EQ(stored.mul(), 1);
    }
    EXPECT_EQ(fm.algorithm().algorithm(), 0);

    SSGChannelSettings ssg;
    // A stored false counts as a value, not as a missing key. The same holds for the patch number
    // 0 of the melody channel below.
    BsonDoc::fromJson(R"({"volume": 100, "_type": "SSG", "envelope": false, "noise": true, "tone": false})").readInto(ssg);
    EXPECT_FALSE(ssg.tone());

    MelodyChannelSettings melody;
    BsonDoc::fromJson(R"({"volume": 100, "_type": "MELODY", "patch": 0})").readInto(melody);
    EXPECT_EQ(melody.patch(), 0);
}
