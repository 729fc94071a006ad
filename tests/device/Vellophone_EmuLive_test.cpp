#include "device/AudioOutput.h"
#include "device/PumpedAudioBackend.h"
#include "settings/VellophoneStudio.h"
#include "device/Vellophone_Emu.h"
#include "model/PCMChannelSettings.h"
#include "model/Project.h"
#include "model/ToneChannelSettings.h"
#include "vgm/VGMStream.h"
#include "device/support/DeviceTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace Vellophone_Studio;

namespace {

uint32_t u32At(const QByteArray& bytes, int offset)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData() + offset);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// The bytes a fresh compiler gives for the same live events, replayed step by step.
class ReferenceCompiler
{
public:
    ReferenceCompiler(const Project& project, const Profile& profile)
        : _project(project)
        , _compiler(profile)
    {
    }
    ~ReferenceCompiler() { qDeleteAll(_notes); }

    QByteArray keyOn(Channel::Type type, const ChannelSettings& settings, int key, int velocity)
    {
        auto* on = new VGMStream::StreamNoteItem(0, type, nullptr, Note(key, 0, velocity), &settings);
        _notes.append(on);
        QList<VGMStream::StreamItem*> items;
        _compiler.assignChannel(_project, on, items);
        items.append(on);
        return encode(items, on);
    }
    QByteArray keyOff(int index)
    {
        auto* off = new VGMStream::StreamNoteItem(*_notes[index]);
        _notes.append(off);
        _compiler.releaseChannel(off->type(), off->channel());
        off->setOn(false);
        QList<VGMStream::StreamItem*> items{off};
        return encode(items, off);
    }

private:
    QByteArray encode(QList<VGMStream::StreamItem*>& items, VGMStream::StreamItem* keep)
    {
        QByteArray bytes;
        _compiler.encode(_project, items, bytes);
        for (VGMStream::StreamItem* item : items) {
            if (item != keep)
                delete item;
        }
        return bytes;
    }

    const Project& _project;
    VGMStream _compiler;
    QList<VGMStream::StreamNoteItem*> _notes;
};

class EmuLiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        settings.set(AudioBufferSizeKey, 256);
    }
    void TearDown() override { delete device; }

    // A project whose channel 0 has the type; the device built after it, with its profile settings.
    void makeDevice(Channel::Type type, const Profile& profile = VellophoneApexPreset)
    {
        settings.set(IsVellophoneKey, profile.isVellophone());
        settings.set(DiscretePCMKey, profile.discretePCM());
        settings.set(UsePCMSRAMKey, profile.usePCMSRAM());
        settings.set(PCMStrategyKey, pcmStrategyToString(profile.pcmStrategy()));
        project.addChannel();
        project.getChannel(0).setType(type);
        device = new Vellophone_Emu(project, 1, std::make_unique<ScriptedEngine>(EmuEngine::TrackLengths{}, &calls));
        device->deactivate(); // as built and never started: shows that the first sync turns it on
    }
    void makeDrumAndToneDevice(const QTemporaryDir& dir, const Profile& profile);
    const ChannelSettings& channelSettings() { return *project.getChannel(0).settings(); }
    void keyOn(int key, int velocity = 100)
    {
        device->keyOn(project, project.getChannel(0).type(), channelSettings(), key, velocity);
    }
    std::vector<QByteArray> loads()
    {
        std::lock_guard<std::mutex> lock(calls.mutex);
        return calls.loads;
    }
    std::vector<QByteArray> appends()
    {
        std::lock_guard<std::mutex> lock(calls.mutex);
        return calls.appends;
    }

    IsolatedSettings settings;
    Project project;
    ScriptedEngine::Calls calls;
    Vellophone_Emu* device = nullptr;
};

} // namespace

TEST_F(EmuLiveTest, TheFirstSyncLoadsANewStreamAndLaterOnesAppend)
{
    makeDevice(Channel::TONE);
    ReferenceCompiler reference(project, VellophoneApexPreset);
    const QByteArray noteOn = reference.keyOn(Channel::TONE, channelSettings(), 60, 100);
    const QByteArray noteOff = reference.keyOff(0);

    keyOn(60);
    EXPECT_TRUE(loads().empty()) << "nothing reaches the engine before sync";
    device->sync();
    ASSERT_EQ(loads().size(), 1u);
    const QByteArray stream = loads()[0];
    ASSERT_GT(stream.size(), 0x80);
    EXPECT_EQ(stream.left(4), QByteArray("Vgm "));
    EXPECT_EQ(u32At(stream, 0x18), 0xFFFFFFFFu) << "an endless live stream";
    EXPECT_EQ(u32At(stream, 0x1C), 0u) << "no loop";
    EXPECT_EQ(stream.mid(0x34 + int(u32At(stream, 0x34))), noteOn);
    EXPECT_EQ(calls.starts.load(), 1);
    EXPECT_TRUE(device->active());
    EXPECT_FALSE(device->isPlaying()) << "live keys are not a song";
    EXPECT_EQ(device->heldKeys(), QList<int>{60});

    device->keyOff(60);
    device->sync();
    ASSERT_EQ(appends().size(), 1u);
    EXPECT_EQ(appends()[0], noteOff);
    EXPECT_EQ(loads().size(), 1u);
    EXPECT_TRUE(device->heldKeys().isEmpty());
}

TEST_F(EmuLiveTest, SevenKeysOnThreeToneVoicesDropTheExtras)
{
    makeDevice(Channel::TONE);
    for (int key = 60; key < 67; ++key)
        keyOn(key);
    device->sync();
    EXPECT_EQ(device->heldKeys(), (QList<int>{60, 61, 62}));

    // A freed voice takes the next key.
    device->keyOff(61);
    device->sync();
    keyOn(70);
    device->sync();
    EXPECT_EQ(device->heldKeys(), (QList<int>{60, 62, 70}));
    keyOn(71);
    EXPECT_EQ(device->heldKeys(), (QList<int>{60, 62, 70}));
}

TEST_F(EmuLiveTest, AHeldKeyPressedAgainKeepsItsOneVoice)
{
    makeDevice(Channel::TONE);
    for (int repeat = 0; repeat < 10; ++repeat) {
        keyOn(60);
        if (repeat % 3 == 0)
            device->sync();
    }
    device->sync();
    keyOn(61);
    keyOn(62);
    device->sync();
    EXPECT_EQ(device->heldKeys(), (QList<int>{60, 61, 62}));
    // The repeated key's note-offs went out: only one of its voices is still taken.
    device->keyOff(60);
    device->keyOff(61);
    device->keyOff(62);
    device->sync();
    for (int key = 63; key < 66; ++key)
        keyOn(key);
    device->sync();
    EXPECT_EQ(device->heldKeys(), (QList<int>{63, 64, 65}));
}

TEST_F(EmuLiveTest, KeyOffBeforeSyncStillSendsBothAndFreesTheVoice)
{
    makeDevice(Channel::TONE);
    keyOn(60);
    keyOn(61);
    keyOn(62);
    device->keyOff(61);
    device->keyOff(61); // a second release of the same key changes nothing
    keyOn(63);
    device->sync();
    EXPECT_EQ(device->heldKeys(), (QList<int>{60, 62, 63}));
}

TEST_F(EmuLiveTest, KeysWhileASongPlaysOrIsPausedAreIgnored)
{
    makeDevice(Channel::TONE);
    device->play(QByteArray("song"), VellophoneApexPreset, 0, 0, false);
    const size_t loadsOfTheSong = loads().size();
    keyOn(60);
    device->sync();
    device->pause();
    keyOn(61);
    device->keyOff(61);
    device->sync();
    EXPECT_EQ(loads().size(), loadsOfTheSong);
    EXPECT_TRUE(appends().empty());
    EXPECT_TRUE(device->heldKeys().isEmpty());

    device->stop();
    keyOn(62);
    device->sync();
    EXPECT_EQ(loads().size(), loadsOfTheSong + 1) << "after stop a new live stream starts";
    EXPECT_EQ(device->heldKeys(), QList<int>{62});
}

TEST_F(EmuLiveTest, BendsReachOnlyHeldLiveNotesOfARunningLiveStream)
{
    makeDevice(Channel::TONE);
    device->pitchBend(0.5f, 2);
    device->sync();
    EXPECT_TRUE(appends().empty());
    EXPECT_TRUE(loads().empty());

    keyOn(60);
    device->sync();
    device->pitchBend(0.5f, 2);
    ASSERT_EQ(appends().size(), 1u);
    EXPECT_FALSE(appends()[0].isEmpty());

    device->keyOff(60);
    device->sync();
    device->pitchBend(-0.5f, 2);
    EXPECT_EQ(appends().size(), 2u) << "no bend without a held note";
}

TEST_F(EmuLiveTest, ALiveNoteKeepsItsOwnSettings)
{
    makeDevice(Channel::TONE);
    auto settings = std::make_unique<ToneChannelSettings>();
    device->keyOn(project, Channel::TONE, *settings, 60, 100);
    settings.reset(); // an editor replaced the channel's settings while the key is down
    device->sync();
    device->keyOff(60);
    device->sync();
    EXPECT_EQ(appends().size(), 1u);
}

TEST_F(EmuLiveTest, RhythmProjectsGetTheRhythmSetUpOnceInFront)
{
    makeDevice(Channel::RHYTHM);
    keyOn(36);
    device->sync();
    ASSERT_EQ(loads().size(), 1u);
    const QByteArray stream = loads()[0];
    const QByteArray setup("\x51\x16\x20\x51\x17\x50\x51\x18\xC0\x51\x26\x05\x51\x27\x05\x51\x28\x01", 18);
    EXPECT_EQ(stream.mid(0x80, setup.size()), setup);
    device->keyOff(36);
    device->sync();
    ASSERT_EQ(appends().size(), 1u);
    EXPECT_FALSE(appends()[0].contains(setup));
}

namespace {

// A PCM ROM of one sample of the given length, bound to key 60 of the project's PCM channel.
QString writeROM(const QTemporaryDir& dir, int length)
{
    QByteArray rom;
    rom.append("\x01\x00", 2);             // one sample
    rom.append("\x08\x00\x00\x00", 4);     // at offset 8
    rom.append("s\0", 2);                  // named "s"
    for (int i = 0; i < length; ++i)
        rom.append(char(0x80 + (i % 64)));
    const QString path = dir.filePath("drums.rom");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(rom);
    return path;
}

} // namespace

// Channel 0 plays drums from a one-sample ROM on key 60, channel 1 is a tone channel.
void EmuLiveTest::makeDrumAndToneDevice(const QTemporaryDir& dir, const Profile& profile)
{
    project.setPCMFile(writeROM(dir, 300));
    makeDevice(Channel::PCM, profile);
    project.addChannel();
    project.getChannel(1).setType(Channel::TONE);
    static_cast<PCMChannelSettings*>(project.getChannel(0).settings())->setSample(60, 0);
}

namespace {

// The profiles whose device mixes live PCM itself.
struct MixingProfile {
    const char* name;
    Profile profile;
};
const MixingProfile kMixingProfiles[] = {{"Lumen", VellophoneLumenPreset},
                                         {"Lumen Direct", VellophoneLumenDirectPreset},
                                         {"Genesis", GenesisPreset}};

} // namespace

// Where the device mixes live PCM itself, the mix goes to the bank and voice 0 plays it, to the bank's
// end, with no tick run or byte block that would hold back the keys that follow.
TEST_F(EmuLiveTest, MixedLivePCMStartsAVoiceOnTheMixInsteadOfATimedRun)
{
    QTemporaryDir dir;
    const QString rom = writeROM(dir, 1001);
    for (const MixingProfile& c : kMixingProfiles) {
        SCOPED_TRACE(c.name);
        delete device;
        device = nullptr;
        project = Project();
        {
            std::lock_guard<std::mutex> lock(calls.mutex);
            calls.loads.clear();
            calls.appends.clear();
        }
        project.setPCMFile(rom);
        makeDevice(Channel::PCM, c.profile);
        static_cast<PCMChannelSettings*>(project.getChannel(0).settings())->setSample(60, 0);
        keyOn(60);
        device->sync();
        ASSERT_EQ(loads().size(), 1u);
        const QByteArray body = loads()[0].mid(0x80);
        ASSERT_EQ(body.left(3), QByteArray("\x67\x66\x00", 3));
        ASSERT_EQ(int(u32At(body, 3)), 1001) << "the whole mix, every byte of it";
        QByteArray sample;
        for (int i = 0; i < 1001; ++i)
            sample.append(char(0x80 + (i % 64)));
        EXPECT_EQ(body.mid(7, 1001), sample) << "at full level the mix is the sample";
        EXPECT_EQ(body.mid(7 + 1001), QByteArray("\x52\x2B\x80\xD0\x00\x00\xE0\x00\x00\x00\x00", 11));
        EXPECT_TRUE(calls.fillPastEnd.load());
    }
}

// A PCM key's mix carries what still sounds of the mix in the bank, from the byte the engine reads next,
// summed as the mixer sums its voices and clamped; it is never longer than the longer of the two.
TEST_F(EmuLiveTest, APCMKeysMixCarriesTheRestOfTheLastMix)
{
    QTemporaryDir dir;
    const QString rom = writeROM(dir, 1001);
    const auto level = [](int i) { return i < 1001 ? i % 64 : 0; }; // the sample about 128
    const auto bankOf = [](const QByteArray& bytes) {
        if (!bytes.startsWith(QByteArray("\x67\x66\x00", 3)))
            return QByteArray();
        return bytes.mid(7, int(u32At(bytes, 3)));
    };
    for (const MixingProfile& c : kMixingProfiles) {
        SCOPED_TRACE(c.name);
        delete device;
        device = nullptr;
        project = Project();
        {
            std::lock_guard<std::mutex> lock(calls.mutex);
            calls.loads.clear();
            calls.appends.clear();
        }
        calls.pcmVoiceNext = -1;
        project.setPCMFile(rom);
        makeDevice(Channel::PCM, c.profile);
        static_cast<PCMChannelSettings*>(project.getChannel(0).settings())->setSample(60, 0);
        const auto tap = [&] {
            keyOn(60);
            device->sync();
            device->keyOff(60);
            device->sync();
        };
        tap();

        // The engine is 400 bytes into the first mix.
        calls.pcmVoiceNext = 400;
        tap();
        ASSERT_EQ(appends().size(), 1u);
        QByteArray bank = bankOf(appends()[0]);
        ASSERT_EQ(bank.size(), 1001) << "no longer than the new key's own mix";
        for (int i = 0; i < bank.size(); ++i)
            ASSERT_EQ(int(uchar(bank[i])), 128 + level(i) + level(400 + i)) << i;

        // Before the engine has moved on: all of that mix rings on under a third key, clamped at the top.
        calls.pcmVoiceNext = 0;
        tap();
        ASSERT_EQ(appends().size(), 2u);
        bank = bankOf(appends()[1]);
        ASSERT_EQ(bank.size(), 1001);
        for (int i = 0; i < bank.size(); ++i)
            ASSERT_EQ(int(uchar(bank[i])), std::min(255, 128 + 2 * level(i) + level(400 + i))) << i;

        // Once the mix has played out (voice stopped, or past the mix), a key's mix is its own.
        for (long next : {-1L, 1001L}) {
            calls.pcmVoiceNext = next;
            tap();
            bank = bankOf(appends().back());
            ASSERT_EQ(bank.size(), 1001);
            for (int i = 0; i < bank.size(); ++i)
                ASSERT_EQ(int(uchar(bank[i])), 128 + level(i)) << next << " " << i;
        }
    }
}

TEST_F(EmuLiveTest, RandomPCMSendsTheWholeROMOnceWhenTheStreamStarts)
{
    QTemporaryDir dir;
    const QString rom = writeROM(dir, 300);
    project.setPCMFile(rom);
    makeDevice(Channel::PCM, VellophoneApexPreset);
    static_cast<PCMChannelSettings*>(project.getChannel(0).settings())->setSample(60, 0);
    keyOn(60);
    device->sync();
    ASSERT_EQ(loads().size(), 1u);
    const QByteArray body = loads()[0].mid(0x80);
    EXPECT_EQ(body.left(3), QByteArray("\x67\x66\x00", 3));
    EXPECT_EQ(int(u32At(body, 3)), 308);
    device->keyOff(60);
    keyOn(60);
    device->sync();
    ASSERT_EQ(appends().size(), 1u);
    EXPECT_FALSE(appends()[0].startsWith(QByteArray("\x67\x66", 2)));
}

// A let-go pad plays on: no stop goes out, and the next pads take the other voices before the oldest
// sounding one is taken back.
TEST_F(EmuLiveTest, TappedPadsRingOnAndTakeTheVoicesInTurn)
{
    QTemporaryDir dir;
    project.setPCMFile(writeROM(dir, 300));
    makeDevice(Channel::PCM, VellophoneApexPreset);
    static_cast<PCMChannelSettings*>(project.getChannel(0).settings())->setSample(60, 0);
    const auto startedVoice = [](const QByteArray& bytes) {
        const int at = bytes.lastIndexOf(QByteArray("\x08\x00\x00\x00", 4)); // the sample's offset
        return at > 0 ? int(uchar(bytes[at - 1])) - 0xE0 : -1;
    };
    std::vector<int> voices;
    for (int tap = 0; tap < 6; ++tap) {
        keyOn(60);
        device->sync();
        device->keyOff(60);
        device->sync();
        EXPECT_TRUE(device->heldKeys().isEmpty());
    }
    const std::vector<QByteArray> sent = appends();
    voices.push_back(startedVoice(loads().at(0)));
    for (const QByteArray& bytes : sent) {
        EXPECT_FALSE(bytes.contains(QByteArray("\xFF\xFF\xFF\xFF", 4))) << "no stop for a let-go pad";
        if (!bytes.isEmpty())
            voices.push_back(startedVoice(bytes));
    }
    EXPECT_EQ(voices, (std::vector<int>{0, 1, 2, 3, 0, 1}));

    // Tone keys still stop at their release.
    device->stop();
    project.addChannel();
    project.getChannel(1).setType(Channel::TONE);
    device->keyOn(project, Channel::TONE, *project.getChannel(1).settings(), 70, 100);
    device->sync();
    device->keyOff(70);
    device->sync();
    ASSERT_FALSE(appends().empty());
    EXPECT_FALSE(appends().back().isEmpty()) << "the tone's note-off";
}

// The bank holds the ROM the live stream's PCM keys read: it arrives with the first PCM key even when tone
// keys started the stream, and a key after the project's ROM was replaced or rewritten starts a new stream.
TEST_F(EmuLiveTest, PCMKeysFindTheProjectsCurrentROMInTheBank)
{
    QTemporaryDir dir;
    makeDrumAndToneDevice(dir, VellophoneApexPreset);
    const QByteArray dataBlock("\x67\x66\x00", 3);

    device->keyOn(project, Channel::TONE, *project.getChannel(1).settings(), 70, 100);
    device->sync();
    ASSERT_EQ(loads().size(), 1u);
    EXPECT_FALSE(loads()[0].contains(dataBlock));
    keyOn(60);
    device->sync();
    ASSERT_EQ(appends().size(), 1u);
    EXPECT_TRUE(appends()[0].startsWith(dataBlock)) << "the ROM comes with the first PCM key";
    EXPECT_EQ(int(u32At(appends()[0], 3)), 308);

    // Another ROM: a new stream with its bytes.
    QTemporaryDir other;
    project.setPCMFile(writeROM(other, 500));
    device->keyOn(project, Channel::TONE, *project.getChannel(1).settings(), 72, 100);
    device->sync();
    EXPECT_EQ(loads().size(), 1u) << "tone keys keep the stream";
    keyOn(60);
    device->sync();
    ASSERT_EQ(loads().size(), 2u);
    const QByteArray body = loads()[1].mid(0x80);
    ASSERT_TRUE(body.startsWith(dataBlock));
    EXPECT_EQ(int(u32At(body, 3)), 508);

    // The same file rewritten (the ROM builder saved over it).
    keyOn(60);
    device->sync();
    EXPECT_EQ(loads().size(), 2u) << "an unchanged ROM keeps the stream";
    writeROM(other, 700);
    keyOn(60);
    device->sync();
    ASSERT_EQ(loads().size(), 3u);
    EXPECT_EQ(int(u32At(loads()[2].mid(0x80), 3)), 708);
}

// Playing past the end of the data keeps a live drum going: a later key without PCM must not stop it,
// while a new live stream without PCM, and any song, end where their data ends.
TEST_F(EmuLiveTest, PlayingOnPastTheEndLastsFromTheFirstLiveDrumToTheNextStream)
{
    QTemporaryDir dir;
    makeDrumAndToneDevice(dir, VellophoneLumenPreset);

    device->keyOn(project, Channel::TONE, *project.getChannel(1).settings(), 70, 100);
    device->sync();
    EXPECT_FALSE(calls.fillPastEnd.load());
    keyOn(60);
    device->sync();
    EXPECT_TRUE(calls.fillPastEnd.load());
    device->keyOff(70);
    device->keyOn(project, Channel::TONE, *project.getChannel(1).settings(), 72, 100);
    device->sync();
    EXPECT_TRUE(calls.fillPastEnd.load()) << "the drum plays on through a tone key";

    device->stop();
    device->keyOn(project, Channel::TONE, *project.getChannel(1).settings(), 74, 100);
    device->sync();
    EXPECT_FALSE(calls.fillPastEnd.load()) << "a new stream without PCM";

    keyOn(60);
    device->sync();
    ASSERT_TRUE(calls.fillPastEnd.load());
    device->play(QByteArray("song"), VellophoneLumenPreset, 0, 0, false);
    EXPECT_FALSE(calls.fillPastEnd.load()) << "a song";
}

TEST_F(EmuLiveTest, EachKeyBeforeTheFirstSyncQueuesTheSongWideStateInFront)
{
    makeDevice(Channel::FM);
    project.setLFOMode(3);
    keyOn(60);
    keyOn(64);
    device->sync();
    ASSERT_EQ(loads().size(), 1u);
    VGMStream reference(VellophoneApexPreset);
    QByteArray lfo;
    VGMStream::StreamLFOItem item(0, 3);
    reference.encodeLFOItem(&item, lfo);
    ASSERT_FALSE(lfo.isEmpty());
    const QByteArray body = loads()[0].mid(0x80);
    EXPECT_TRUE(body.startsWith(lfo));
    EXPECT_EQ(body.count(lfo), 2) << "once in front of each key's note";
    EXPECT_EQ(device->heldKeys(), (QList<int>{60, 64}));

    // Once the stream runs, new keys bring no song-wide state.
    keyOn(67);
    device->sync();
    ASSERT_EQ(appends().size(), 1u);
    EXPECT_FALSE(appends()[0].startsWith(lfo));
}

// The header of a live stream names the chips the project has when it starts; one with OPLL channels has
// no YM2612. A channel added, deleted or retyped since then starts a new stream at the next key.
TEST_F(EmuLiveTest, TheLiveStreamFollowsTheProjectsChips)
{
    makeDevice(Channel::FM);
    const auto press = [&] {
        keyOn(57);
        device->sync();
        device->keyOff(57);
        device->sync();
    };
    const auto ym2612Clock = [&] { return u32At(loads().back(), 0x2C); };
    press();
    ASSERT_EQ(loads().size(), 1u);
    EXPECT_NE(ym2612Clock(), 0u);

    project.addChannel();
    project.getChannel(1).setType(Channel::MELODY);
    press();
    ASSERT_EQ(loads().size(), 2u) << "adding OPLL channels restarts the stream";
    EXPECT_EQ(ym2612Clock(), 0u);
    EXPECT_NE(u32At(loads().back(), 0x10), 0u);

    press();
    EXPECT_EQ(loads().size(), 2u) << "the same chips keep the stream";

    project.removeChannel(1);
    press();
    ASSERT_EQ(loads().size(), 3u) << "deleting the last OPLL channel restarts the stream";
    EXPECT_NE(ym2612Clock(), 0u);

    project.getChannel(0).setType(Channel::SSG);
    project.addChannel();
    project.getChannel(1).setType(Channel::FM);
    keyOn(57);
    device->sync();
    ASSERT_EQ(loads().size(), 4u) << "a type change restarts the stream";
    EXPECT_EQ(u32At(loads().back(), 0x08), 0x151u) << "the SSG's header version";
}
