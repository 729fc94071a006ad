/*
 * Checks the project file format: projects are encoded to BSON and decoded again from memory or
 * from disk, and hand-written JSON is turned into BSON to feed the decoder older, incomplete or
 * damaged documents. One helper builds a project that touches the whole format, and a stored file
 * pins the exact bytes it must produce. Decoding looks keys up in a fixed order while moving
 * forward through the document, so the order in which keys are written matters. Values of the
 * wrong type fall back to defaults, values out of range are clamped or dropped, and a document
 * that cannot be read at all throws.
 */
#include "model/BSON.h"
#include "model/FMChannelSettings.h"
#include "model/MelodyChannelSettings.h"
#include "model/NoiseChannelSettings.h"
#include "model/PCMChannelSettings.h"
#include "model/RhythmChannelSettings.h"
#include "model/SSGChannelSettings.h"

#include "model/support/BsonFixture.h"
#include "model/support/ProjectCompare.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using file_test::expectSameProject;

namespace {

QByteArray bytesOf(const BsonDoc& document)
{
    // QByteArray copies the data here, so the result stays valid after the local vector is gone.
    const std::vector<uint8_t> bytes = document.bytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

// Keys reach the decoder in the order they have in the JSON text, which the tests on key order
// rely on.
Project decodeJson(const char* json) { return BSON::decodeData(bytesOf(BsonDoc::fromJson(json))); }

// A project that uses every channel type, every kind of change, pitch changes, several patterns and
// playlist entries, and values away from every default.
void fillRichProject(Project& project)
{
    const Channel::Type types[] = {Channel::TONE, Channel::NOISE, Channel::FM, Channel::SSG,
                                   Channel::MELODY, Channel::RHYTHM, Channel::PCM};
    for (Channel::Type type : types) {
        // addChannel appends, so the new channel is at the last index. Volume and pitch range are
        // derived from the type, which gives each channel its own values and exposes settings read
        // into the wrong channel.
        project.addChannel();
        Channel& channel = project.getChannel(project.channelCount() - 1);
        channel.setType(type);
        channel.setName(QString::fromUtf8("Kanal \xC3\xA9 ") + Channel::channelTypeToString(type));
        channel.settings()->setVolume(40 + int(type));
        channel.settings()->setPitchRange(3 + int(type));
        channel.settings()->setOctaveOffset(int(type) % 3 - 1);
    }
    project.getChannel(0).setEnabled(false);
    // The channel numbers in these unchecked casts follow the order of types above: 1 is NOISE, 2
    // is FM, up to 6 for PCM. Reordering that array makes the casts invalid.
    auto* noise = static_cast<NoiseChannelSettings*>(project.getChannel(1).settings());
    noise->setNoiseType(NoiseChannelSettings::WHITE);
    noise->setShiftRate(NoiseChannelSettings::RATE_2048);
    auto* fm = static_cast<FMChannelSettings*>(project.getChannel(2).settings());
    fm->algorithm().setAlgorithm(4);
    fm->algorithm().setFeedback(6);
    fm->lfo().setAMS(2);
    fm->lfo().setFMS(5);
    // Values depend on the operator so that swapped operators are noticed: operator 3 gets 23, 30,
    // 5, 7 and true.
    for (int op = 0; op < 4; ++op) {
        fm->operators()[op].envelopeSettings().setAr(20 + op);
        fm->operators()[op].envelopeSettings().setT1l(10 * op);
        fm->operators()[op].setMul(op + 2);
        fm->operators()[op].setDt(op + 4);
        fm->operators()[op].setAm(op % 2 == 1);
    }
    static_cast<SSGChannelSettings*>(project.getChannel(3).settings())->setNoise(true);
    static_cast<SSGChannelSettings*>(project.getChannel(3).settings())->setEnvelope(true);
    static_cast<MelodyChannelSettings*>(project.getChannel(4).settings())->setPatch(11);
    static_cast<RhythmChannelSettings*>(project.getChannel(5).settings())->setInstrument(RhythmChannelSettings::TopCymbal);
    auto* pcm = static_cast<PCMChannelSettings*>(project.getChannel(6).settings());
    pcm->setSample(36, 0);
    pcm->setSample(-3, 2);
    pcm->setSample(42, 1);

    Pattern* verse = project.getPattern(0);
    verse->setName("Verse");
    Track* lead = verse->getTrack(2);
    lead->addItem(0.0f, Note(60, 1.5f, 100));
    lead->addItem(1.5f, Note(64, 0.25f, 73));
    // Differs from the note before it in duration alone; both must be kept, so notes may not be
    // merged by time and key.
    lead->addItem(1.5f, Note(64, 0.5f, 73));
    lead->addPitchChange(0.5f, -0.75f);
    lead->addPitchChange(1.0f, 0.125f);
    // Changing a copy leaves the channel's own settings as they were, so the file has to hold both
    // algorithm 4 for the channel and 7 for the change.
    FMChannelSettings* other = static_cast<FMChannelSettings*>(fm->copy());
    other->algorithm().setAlgorithm(7);
    other->setVolume(12);
    lead->addSettingsChange(1.0f, other);
    lead->usePianoRoll();
    Track* drums = verse->getTrack(6);
    drums->addItem(0.0f, Note(36, 0.5f, 90));
    auto* noiseChange = static_cast<NoiseChannelSettings*>(noise->copy());
    noiseChange->setNoiseType(NoiseChannelSettings::PERIODIC);
    noiseChange->setShiftRate(NoiseChannelSettings::RATE_1024);
    // Together with tracks 2 and 6, these changes put the settings of all seven channel types into
    // a track, where they are stored apart from the channels.
    verse->getTrack(1)->addSettingsChange(2.0f, noiseChange);
    verse->getTrack(5)->addSettingsChange(0.0f, project.getChannel(5).settings()->copy());
    verse->getTrack(4)->addSettingsChange(3.0f, project.getChannel(4).settings()->copy());
    verse->getTrack(3)->addSettingsChange(3.0f, project.getChannel(3).settings()->copy());
    verse->getTrack(0)->addSettingsChange(0.5f, project.getChannel(0).settings()->copy());
    drums->addSettingsChange(1.0f, pcm->copy());

    project.getPattern(1); // an empty one in the middle
    Pattern* chorus = project.getPattern(2);
    chorus->setName(QString::fromUtf8("Refrain \xE2\x99\xAB"));
    chorus->getTrack(0)->addItem(2.0f, Note(72, 4.0f, 50));

    Playlist& playlist = project.playlist();
    playlist.addItem(0.0f, 0);
    playlist.addItem(8.0f, 2);
    // Pattern 0 is placed a second time, so items must be stored as references to patterns and not
    // one per pattern.
    playlist.addItem(16.0f, 0);
    playlist.setLoopOffset(8.0f);
    playlist.addLFOChange(4.0f, 3);
    playlist.addNoiseFrequencyChange(5.0f, 17);
    playlist.addEnvelopeFrequencyChange(6.0f, 4000);
    SSGEnvelopeSettings shape;
    shape.setCont(true);
    shape.setHold(true);
    playlist.addEnvelopeShapeChange(7.0f, shape);
    OPLSettings tone;
    tone.setTl(33);
    tone.setFb(5);
    tone.operators()[1].setMulti(9);
    playlist.addUserToneChange(8.5f, tone);

    project.setFrontPattern(2);
    project.setTempo(97);
    project.setBeatsPerBar(3);
    project.setPlayMode(Project::SONG);
    project.setLFOMode(6);
    project.setSSGNoiseFrequency(21);
    project.setSSGEnvelopeFrequency(1234);
    SSGEnvelopeSettings projectShape;
    projectShape.setAtt(true);
    project.setSSGEnvelopeSettings(projectShape);
    project.userTone().setFb(3);
    project.userTone().operators()[0].setAm(true);
    project.setPCMFile("drums.rom");
    project.showInfoOnOpen(true);
    project.info().setTitle("Title");
    project.info().setGame("Game");
    project.info().setAuthor("Author");
    project.info().setReleaseDate(QDate(1991, 7, 3));
    project.info().setNotes("Line one\nline two");
}

class ProjectFile : public ::testing::Test
{
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        // EXPECT is used because ASSERT returns without a value and does not compile in a function
        // that returns one. The file is closed when the function returns, so its bytes are on disk
        // before a caller opens the path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(ProjectFile, EveryPartOfAProjectSurvivesEncodeAndDecode)
{
    Project project;
    fillRichProject(project);
    const QByteArray bytes = BSON::encode(project);
    // Writers write the document's own bytes and nothing after them.
    ASSERT_GE(bytes.size(), 5);
    // A BSON document starts with its own total length as a little-endian 32-bit number and ends
    // in a zero byte, which makes 5 bytes the minimum. Trailing bytes would make the array longer
    // than that number.
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData()), bytes.size());

    Project fromMemory = BSON::decodeData(bytes);
    expectSameProject(project, fromMemory);
    EXPECT_TRUE(fromMemory.path().isEmpty());

    const Project fromFile = BSON::decode(write("song.vlp", bytes));
    expectSameProject(project, fromFile);
    // Encoding what was read gives the same bytes again.
    EXPECT_EQ(BSON::encode(fromFile), bytes);
}

TEST_F(ProjectFile, AFileWrittenEarlierOpensAndIsWrittenBackByteForByte)
{
    // rich-project.vlp: fillRichProject's project as an earlier build of the program saved it.
    const QString path = QStringLiteral(VELLO_TEST_DATA_DIR "/model/rich-project.vlp");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray earlier = file.readAll();

    Project expected;
    fillRichProject(expected);
    const Project opened = BSON::decode(path);
    expectSameProject(expected, opened);
    // Two separate checks: reading and rewriting loses nothing, and a project built in code
    // encodes to the same bytes. A change to key order, number types or fillRichProject breaks the
    // match with the stored file.
    EXPECT_EQ(BSON::encode(opened), earlier);
    EXPECT_EQ(BSON::encode(expected), earlier);
}

TEST_F(ProjectFile, DefaultProjectReadsBackAsItself)
{
    const Project project;
    const Project read = BSON::decodeData(BSON::encode(project));
    expectSameProject(project, read);
    EXPECT_EQ(read.tempo(), 120);
    EXPECT_EQ(read.beatsPerBar(), 4);
    EXPECT_EQ(read.playMode(), Project::PATTERN);
    EXPECT_TRUE(read.storedPCMFile().isEmpty());
    EXPECT_EQ(read.info().releaseDate(), QDate::currentDate());
}

TEST_F(ProjectFile, PathIsSetOnlyForFilesOutsideTheTemporaryFolder)
{
    const QByteArray bytes = BSON::encode(Project());
    // The fixture's folder lies inside the system's temporary folder, so a project opened from
    // there gets no path.
    EXPECT_TRUE(BSON::decode(write("t.vlp", bytes)).path().isEmpty());

    // The tests run in the build tree, which is not the temporary folder.
    const QString elsewhere = QDir::current().filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".vlp");
    {
        // The inner scope closes the file, so its contents are complete before decode reads it.
        // The random name keeps runs in the same folder from colliding.
        QFile file(elsewhere);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    ASSERT_FALSE(elsewhere.startsWith(QDir::tempPath()));
    const Project opened = BSON::decode(elsewhere);
    // The project is in memory by now, so the file can go before the check.
    QFile::remove(elsewhere);
    EXPECT_EQ(opened.path(), elsewhere);
}

TEST_F(ProjectFile, PcmFileIsStoredAsWrittenAndResolvedAgainstTheProjectFolder)
{
    Project project;
    project.setPCMFile("kit/drums.rom");
    // No file is created here: resolving works on the path text alone. The stored name stays
    // relative, and pcmFile() joins it to the folder of the project path, so setting another path
    // changes the result without touching the stored text.
    const QString path = dir.filePath("song.vlp");
    const Project read = BSON::decodeData(BSON::encode(project));
    EXPECT_EQ(read.storedPCMFile(), "kit/drums.rom");
    Project located = BSON::decodeData(BSON::encode(project));
    located.setPath(path);
    EXPECT_EQ(located.pcmFile(), QDir(dir.path()).absoluteFilePath("kit/drums.rom"));
}

TEST_F(ProjectFile, ChannelsOfTheEarlierFormKeepTheirInstruments)
{
    // In this form the settings name their class under "_type", and pitchRange sits on the channel
    // instead of in the settings. In the third channel "type" inside the settings is the kind of
    // noise, so it must not be taken for the class.
    const Project project = decodeJson(R"({"channels": [
        {"enabled": true, "name": "Snare", "type": "RHYTHM", "pitchRange": 1,
         "settings": {"volume": 100, "_type": "RHYTHM", "instrument": "SnareDrum"}},
        {"enabled": false, "name": "Noise", "type": "SSG", "pitchRange": 1,
         "settings": {"volume": 90, "_type": "SSG", "envelope": false, "noise": true, "tone": false}},
        {"enabled": true, "name": "Hiss", "type": "NOISE", "pitchRange": 1,
         "settings": {"volume": 70, "_type": "NOISE", "type": "WHITE", "shiftRate": "1/2048"}},
        {"enabled": true, "name": "Lead", "type": "MELODY", "pitchRange": 1,
         "settings": {"volume": 100, "_type": "MELODY", "patch": 7}}
    ]})");
    ASSERT_EQ(project.channelCount(), 4);

    const Channel& snare = project.getChannel(0);
    EXPECT_EQ(snare.type(), Channel::RHYTHM);
    EXPECT_EQ(snare.name(), "Snare");
    // The dynamic cast proves that the object really has the class for its channel type; it gives
    // null otherwise, which ends the test before the pointer is used.
    auto* rhythm = dynamic_cast<const RhythmChannelSettings*>(snare.settings());
    ASSERT_NE(rhythm, nullptr);
    EXPECT_EQ(rhythm->instrument(), RhythmChannelSettings::SnareDrum);
    EXPECT_EQ(rhythm->volume(), 100);
    EXPECT_EQ(rhythm->pitchRange(), 2) << "the channel-level pitchRange is ignored";
    EXPECT_EQ(rhythm->octaveOffset(), 0);

    EXPECT_FALSE(project.getChannel(1).enabled());
    auto* ssg = dynamic_cast<const SSGChannelSettings*>(project.getChannel(1).settings());
    ASSERT_NE(ssg, nullptr);
    EXPECT_TRUE(ssg->noise());
    EXPECT_FALSE(ssg->tone());
    EXPECT_EQ(ssg->volume(), 90);

    auto* noise = dynamic_cast<const NoiseChannelSettings*>(project.getChannel(2).settings());
    ASSERT_NE(noise, nullptr);
    EXPECT_EQ(noise->noiseType(), NoiseChannelSettings::WHITE);
    EXPECT_EQ(noise->shiftRate(), NoiseChannelSettings::RATE_2048);

    auto* melody = dynamic_cast<const MelodyChannelSettings*>(project.getChannel(3).settings());
    ASSERT_NE(melody, nullptr);
    EXPECT_EQ(melody->patch(), 7);
}

TEST_F(ProjectFile, ChannelClassFollowsTheChannelTypeAlone)
{
    // The channel's own type picks the class, and the "type" inside the settings is ignored. "Fm"
    // does not match because case counts, so that channel becomes TONE but still reads its volume
    // of 30. The MELODY channel reads patch 3 although its settings claim to be FM.
    const Project project = decodeJson(R"({"channels": [
        {"name": "no settings", "type": "PCM"},
        {"name": "unknown type", "type": "Fm", "settings": {"volume": 30, "type": "FM"}},
        {"name": "mismatch", "type": "MELODY", "settings": {"volume": 20, "type": "FM", "patch": 3}},
        {}
    ]})");
    ASSERT_EQ(project.channelCount(), 4);
    EXPECT_EQ(project.getChannel(0).type(), Channel::PCM);
    EXPECT_NE(dynamic_cast<const PCMChannelSettings*>(project.getChannel(0).settings()), nullptr);
    EXPECT_EQ(project.getChannel(1).type(), Channel::TONE);
    EXPECT_EQ(project.getChannel(1).settings()->volume(), 30);
    EXPECT_EQ(project.getChannel(2).type(), Channel::MELODY);
    auto* melody = dynamic_cast<const MelodyChannelSettings*>(project.getChannel(2).settings());
    ASSERT_NE(melody, nullptr);
    EXPECT_EQ(melody->patch(), 3);
    // An empty element keeps its place as a default channel.
    EXPECT_EQ(project.getChannel(3).name(), "Channel");
    EXPECT_EQ(project.getChannel(3).type(), Channel::TONE);
}

TEST_F(ProjectFile, PlayModeIsPatternOnlyForTheExactText)
{
    struct Case {
        const char* json;
        Project::PlayMode mode;
    };
    // A text other than "PATTERN", even in lower case, selects SONG. A number or a missing key is
    // not text at all and leaves the default, PATTERN.
    const Case cases[] = {
        {R"({"playMode": "PATTERN"})", Project::PATTERN}, {R"({"playMode": "SONG"})", Project::SONG},
        {R"({"playMode": "pattern"})", Project::SONG},    {R"({"playMode": ""})", Project::SONG},
        {R"({"playMode": 0})", Project::PATTERN},         {R"({"tempo": 120})", Project::PATTERN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(decodeJson(c.json).playMode(), c.mode);
    }
}

TEST_F(ProjectFile, KeysOfAnotherTypeKeepTheirDefaults)
{
    // The readers differ in what they accept. Tempo ignores a double and beatsPerBar a 64-bit
    // integer, so both keep their defaults, while lfo takes a 64-bit integer and ssgNoiseFrequency
    // a 32-bit one. A number is not accepted as text or as a boolean.
    const Project project = decodeJson(
        R"({"tempo": 140.0, "beatsPerBar": {"$numberLong": "3"}, "lfo": {"$numberLong": "5"},
            "ssgNoiseFrequency": 9, "pcmFile": 7, "showInfo": 1})");
    EXPECT_EQ(project.tempo(), 120);
    EXPECT_EQ(project.beatsPerBar(), 4);
    EXPECT_EQ(project.lfoMode(), 5);
    EXPECT_EQ(project.ssgNoiseFrequency(), 9);
    EXPECT_TRUE(project.storedPCMFile().isEmpty());
    EXPECT_FALSE(project.showInfoOnOpen());
}

TEST_F(ProjectFile, MissingKeysCostOnlyThemselvesButPassedKeysAreLost)
{
    const Project withoutChannels =
        decodeJson(R"({"patterns": [{"name": "A"}, {"name": "B"}], "tempo": 150, "info": {"title": "T"}})");
    // The search for the absent "channels" must not use up the document, or the patterns after it
    // would be lost too.
    EXPECT_EQ(withoutChannels.channelCount(), 0);
    ASSERT_EQ(withoutChannels.patterns().size(), 2);
    EXPECT_EQ(withoutChannels.patterns()[1]->name(), "B");
    EXPECT_EQ(withoutChannels.tempo(), 150);
    EXPECT_EQ(withoutChannels.info().title(), "T");

    // "info" stored before "tempo": tempo and the keys after it are read; "info", looked up last, lies
    // behind the cursor.
    const Project outOfOrder = decodeJson(
        R"({"playlist": {"loopOffset": 4.0}, "info": {"title": "lost"}, "tempo": 90, "showInfo": true})");
    // A key added to the format has to be written at the same place in the order as it is looked
    // up, or it is skipped like "info" here.
    EXPECT_EQ(outOfOrder.playlist().loopOffset(), 4.0f);
    EXPECT_EQ(outOfOrder.tempo(), 90);
    EXPECT_TRUE(outOfOrder.showInfoOnOpen());
    EXPECT_TRUE(outOfOrder.info().title().isEmpty());
}

TEST_F(ProjectFile, ReleaseDateOutsideTheCalendarIsSavedEmpty)
{
    // Month 13 makes the date invalid, but the notes stored after it are still read.
    const Project project = decodeJson(R"({"info": {"releaseDate": "2024/13/01", "notes": "n"}})");
    EXPECT_FALSE(project.info().releaseDate().isValid());
    EXPECT_EQ(project.info().notes(), "n");
    const Project again = BSON::decodeData(BSON::encode(project));
    EXPECT_FALSE(again.info().releaseDate().isValid());
    // The saved text is empty, not today's date.
    bson_t document;
    // bson_init_static does not copy: the document points into bytes, which must stay alive and
    // unchanged while the iterator and the returned text are in use.
    const QByteArray bytes = BSON::encode(project);
    ASSERT_TRUE(bson_init_static(&document, reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())));
    bson_iter_t it;
    ASSERT_TRUE(bson_iter_init(&it, &document));
    // The dotted name makes the lookup step into the "info" document and leaves the iterator on
    // the date inside it.
    ASSERT_TRUE(bson_iter_find_descendant(&it, "info.releaseDate", &it));
    EXPECT_STREQ(bson_iter_utf8(&it, nullptr), "");
}

// Values that index, count or divide are checked once read: clamped where a value makes sense, the
// element dropped where none does.
TEST_F(ProjectFile, ValuesUsedAsIndicesOrDivisorsAreCheckedOnLoad)
{
    // The project has one channel and three patterns, so 0 is the one valid track key and pattern
    // indices run from 0 to 2. The limits checked below follow from these counts or are fixed
    // ranges.
    Project project = decodeJson(R"({
        "channels": [{"type": "FM", "settings": {"volume": 250, "pitchRange": -400, "octaveOffset": 99,
                      "algorithm": {"algorithm": 12, "feedback": -1}}}],
        "patterns": [{"tracks": {"-1": {}, "5": {}, "0": {
            "items": [{"time": -2.0, "note": {"key": 300, "duration": -1.0, "velocity": 500}},
                      {"time": {"$numberDouble": "NaN"}, "note": {"key": 60, "duration": 1.0, "velocity": 10}},
                      {"time": 1.0, "note": {"key": -5, "duration": {"$numberDouble": "Infinity"}, "velocity": 10}}],
            "pitchChanges": [{"time": 1.0, "pitch": 3.5}, {"time": 2.0, "pitch": {"$numberDouble": "NaN"}}]}}},
            {}, {}],
        "frontPattern": 99,
        "playlist": {"loopOffset": {"$numberDouble": "NaN"},
                     "items": [{"time": 0.0, "pattern": 2}, {"time": 4.0, "pattern": 3}, {"time": 8.0, "pattern": -1}],
                     "lfoChanges": [{"time": 1.0, "mode": 42}]},
        "tempo": 0, "beatsPerBar": -3, "lfo": 77, "ssgNoiseFrequency": 1000, "ssgEnvelopeFrequency": -9})");

    auto* fm = dynamic_cast<FMChannelSettings*>(project.getChannel(0).settings());
    ASSERT_NE(fm, nullptr);
    // Each value goes to the nearer end of its range: 250 becomes 100, -400 becomes -48, 99
    // becomes 10, 12 becomes 7 and -1 becomes 0.
    EXPECT_EQ(fm->volume(), 100);
    EXPECT_EQ(fm->pitchRange(), -48);
    EXPECT_EQ(fm->octaveOffset(), 10);
    EXPECT_EQ(fm->algorithm().algorithm(), 7);
    EXPECT_EQ(fm->algorithm().feedback(), 0);

    EXPECT_EQ(project.patterns()[0]->tracks().keys(), QList<int>({0})) << "tracks of channels that do not exist";
    const Track& track = *project.patterns()[0]->tracks()[0];
    ASSERT_EQ(track.items().size(), 1) << "notes whose time or length is not a number are dropped";
    // The surviving note is the first one, with time -2 and duration -1 raised to 0, key 300
    // lowered to 127 and velocity 500 to 100. NaN and infinity have no sensible nearest value, so
    // those notes go, even though the key -5 alone could have been clamped.
    EXPECT_EQ(track.items()[0]->time(), 0.0f);
    EXPECT_EQ(track.items()[0]->note().key(), 127);
    EXPECT_EQ(track.items()[0]->note().duration(), 0.0f);
    EXPECT_EQ(track.items()[0]->note().velocity(), 100);
    ASSERT_EQ(track.pitchChanges().size(), 1);
    EXPECT_EQ(track.pitchChanges()[0]->pitch(), 1.0f);

    // Front pattern 99 is clamped to the last index, 2, whereas playlist items naming pattern 3 or
    // -1 are dropped: moving them to another pattern would change the song.
    EXPECT_EQ(project.frontPattern(), 2);
    ASSERT_EQ(project.playlist().items().size(), 1) << "items of patterns the project lacks are dropped";
    EXPECT_EQ(project.playlist().items()[0]->pattern(), 2);
    EXPECT_FALSE(project.playlist().doesLoop());
    EXPECT_EQ(project.playlist().lfoChanges()[0]->mode(), 8);
    // Tempo and beats per bar are divisors, so their lower limit is 1 and not 0.
    EXPECT_EQ(project.tempo(), 1);
    EXPECT_EQ(project.beatsPerBar(), 1);
    EXPECT_EQ(project.lfoMode(), 8);
    EXPECT_EQ(project.ssgNoiseFrequency(), 31);
    EXPECT_EQ(project.ssgEnvelopeFrequency(), 0);
}

// The checks on load only catch damage: every value the channel rack lets a user set reads back as it was
// saved (pitch ranges run from -12 to 12 there, a negative range bending the other way).
TEST_F(ProjectFile, ChannelValuesTheRackOffersSurviveALoad)
{
    struct Case {
        int volume;
        int pitchRange;
        int octaveOffset;
    };
    // Covers both ends of the rack's ranges and a value in between. The load limits of -48 for the
    // pitch range and 10 for the octave offset are wider, so these values must pass unchanged.
    const Case cases[] = {{0, -12, -4}, {100, 12, 4}, {55, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.volume << " " << c.pitchRange << " " << c.octaveOffset);
        Project project;
        project.addChannel();
        project.getChannel(0).setType(Channel::FM);
        ChannelSettings* settings = project.getChannel(0).settings();
        settings->setVolume(c.volume);
        settings->setPitchRange(c.pitchRange);
        settings->setOctaveOffset(c.octaveOffset);

        const Project read = BSON::decodeData(BSON::encode(project));
        const ChannelSettings* back = read.getChannel(0).settings();
        EXPECT_EQ(back->volume(), c.volume);
        EXPECT_EQ(back->pitchRange(), c.pitchRange);
        EXPECT_EQ(back->octaveOffset(), c.octaveOffset);

        const QString patch = write("patch.opn", BSON::encodeSettings(settings));
        // A patch file goes through separate encode and decode functions, so it is checked as
        // well. The decoder returns an object the caller owns, hence the unique_ptr.
        const std::unique_ptr<FMChannelSettings> fm(BSON::decodeOPNPatch(patch));
        EXPECT_EQ(fm->pitchRange(), c.pitchRange);
        EXPECT_EQ(fm->octaveOffset(), c.octaveOffset);
    }
}

TEST_F(ProjectFile, AFailedDecodeLeavesTheCallersProjectAlone)
{
    Project project;
    fillRichProject(project);
    project.setPath(dir.filePath("mine.vlp"));
    const QByteArray before = BSON::encode(project);
    // The length is passed explicitly because the data contains zero bytes, at which a plain
    // string would end. The header promises 0x30 = 48 bytes but 7 follow in total, so the document
    // is cut short.
    const QString broken = write("broken.vlp", QByteArray("\x30\0\0\0\x10x\0", 7));
    try {
        // decode returns a new project by value, so a throw comes before the assignment and
        // project is not touched.
        project = BSON::decode(broken);
        FAIL() << "a broken file must not decode";
    } catch (const char* error) {
        EXPECT_STREQ(error, "error decoding file: not a document.");
    }
    EXPECT_EQ(BSON::encode(project), before);
    // The path is not part of the encoded bytes, so the comparison above would not notice its
    // loss.
    EXPECT_EQ(project.path(), dir.filePath("mine.vlp"));
}
