#include "emu/Music_Emu.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

const long kRate = 44100;
const long kSecond = 2 * kRate; // samples of one second of interleaved stereo

std::string text(vorple_err_t err)
{
    return err ? err : "";
}

// The level INT_MIN stands for a loud ramp that tells every sample position apart.
const int kRamp = INT_MIN;

struct Segment {
    long samples;
    int level;
};

short ramp(int64_t i)
{
    return (short)(1000 + i % 20000);
}

const cme_type_t_ kTestType = {"Test System", 1, nullptr, nullptr, "TST", 0};

// Plays a script of levels, one sample per emulator position; the first byte of the file is
// its track count.
class Test_Emu : public Music_Emu {
public:
    Test_Emu()
    {
        set_type(&kTestType);
        EXPECT_EQ(set_sample_rate(kRate), nullptr);
    }

    vorple_err_t load_tracks(int tracks)
    {
        unsigned char file[8] = {(unsigned char)tracks, 1, 2, 3, 4, 5, 6, 7};
        return load_mem(file, sizeof file);
    }

    short level(int64_t i) const
    {
        for (const Segment& s : script) {
            if (i < s.samples)
                return s.level == kRamp ? ramp(i) : (short)s.level;
            i -= s.samples;
        }
        return tail == kRamp ? ramp(i) : (short)tail;
    }

    std::vector<Segment> script;
    int tail = 0;
    int64_t pos = 0;
    int64_t fail_at = -1;
    int started_track = -1;
    int last_mask = 0;
    double last_tempo = 0;
    long muted_samples = 0;
    long appended_offset = -1;
    std::vector<unsigned char> appended;
    bool fast_skip = false; // jump without rendering, for tracks hours long
    long file_bytes() const { return file_size(); }

protected:
    vorple_err_t load_mem_(unsigned char const* data, long size) override
    {
        if (size < 1)
            return cme_wrong_file_type;
        set_track_count(data[0]);
        set_voice_count(4);
        return nullptr;
    }
    vorple_err_t append_mem_(unsigned char const* data, long size) override
    {
        appended_offset = (long)(data - file_begin());
        appended.assign(data, data + size);
        return nullptr;
    }
    vorple_err_t track_info_(track_info_t* out, int track) const override
    {
        out->length_ms = 1000L * (track + 1);
        copy_field_(out->song_name, "  <?>  ");
        copy_field_(out->comment_text, " track comment\t");
        return nullptr;
    }
    vorple_err_t set_sample_rate_(long) override { return nullptr; }
    void mute_voices_(int mask) override { last_mask = mask; }
    void set_tempo_(double tempo) override { last_tempo = tempo; }
    vorple_err_t start_track_(int track) override
    {
        pos = 0;
        started_track = track;
        return nullptr;
    }
    vorple_err_t skip_(long count) override
    {
        if (!fast_skip)
            return Music_Emu::skip_(count);
        pos += count;
        return nullptr;
    }
    vorple_err_t play_(long count, sample_t* out) override
    {
        if (fail_at >= 0 && pos + count > fail_at)
            return "emulator broke";
        if (mute_mask() == -1)
            muted_samples += count;
        for (long i = 0; i < count; ++i)
            out[i] = level(pos + i);
        pos += count;
        return nullptr;
    }
};

// Plays until the track ends or `limit` samples have been delivered.
std::vector<short> play_until_end(Test_Emu& emu, long block, long limit)
{
    std::vector<short> all;
    std::vector<short> buf((size_t)block);
    while (!emu.track_ended() && (long)all.size() < limit) {
        EXPECT_EQ(emu.play(block, buf.data()), nullptr);
        all.insert(all.end(), buf.begin(), buf.end());
    }
    return all;
}

TEST(MusicEmuSilence, ASilentStreamEndsSixEmulatedSecondsAfterTheLastSound)
{
    struct Case {
        int lookahead;
        long min_ms, max_ms; // where the caller stands when the track ends
    };
    // The emulator runs `lookahead` times faster than the caller during silence.
    const Case cases[] = {{1, 6950, 7100}, {3, 2950, 3100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lookahead);
        Test_Emu emu;
        emu.set_silence_lookahead(c.lookahead);
        emu.script = {{kSecond, kRamp}};
        ASSERT_EQ(emu.load_tracks(1), nullptr);
        ASSERT_EQ(emu.start_track(0), nullptr);
        std::vector<short> out = play_until_end(emu, 1024, 20 * kSecond);
        ASSERT_TRUE(emu.track_ended());
        EXPECT_GE(emu.tell(), c.min_ms);
        EXPECT_LE(emu.tell(), c.max_ms);
        for (long i = 0; i < kSecond; ++i)
            ASSERT_EQ(out[i], ramp(i)) << i;
        for (size_t i = kSecond; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0) << i;
    }
}

TEST(MusicEmuSilence, IgnoredSilencePlaysOn)
{
    Test_Emu emu;
    emu.ignore_silence(true);
    emu.script = {{kSecond, kRamp}};
    ASSERT_EQ(emu.load_tracks(1), nullptr);
    ASSERT_EQ(emu.start_track(0), nullptr);
    play_until_end(emu, 4096, 20 * kSecond);
    EXPECT_FALSE(emu.track_ended());
    EXPECT_GE(emu.tell(), 20000);
}

TEST(MusicEmuSilence, LeadingSilenceIsDroppedUpToTwoSeconds)
{
    struct Case {
        long silence; // emulated samples before the first sound
        long first_sound; // where it appears in the output
    };
    const Case cases[] = {
        {0, 0},
        {3 * 2048 + 100, 100}, // output starts with the first block that holds sound
        {3 * kSecond, 3 * kSecond - 87 * 2048}, // only whole blocks of the first 2 s go
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.silence);
        Test_Emu emu;
        emu.script = {{c.silence, 0}};
        emu.tail = kRamp;
        ASSERT_EQ(emu.load_tracks(1), nullptr);
        ASSERT_EQ(emu.start_track(0), nullptr);
        std::vector<short> out((size_t)(c.first_sound + 8192));
        ASSERT_EQ(emu.play((long)out.size() / 2, out.data()), nullptr);
        ASSERT_EQ(emu.play((long)out.size() / 2, out.data() + out.size() / 2), nullptr);
        long dropped = c.silence - c.first_sound;
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], emu.level(dropped + (long)i)) << i;
        EXPECT_FALSE(emu.track_ended());
    }
}

TEST(MusicEmuSkip, SkipLandsOnTheExactSample)
{
    const long counts[] = {0, 2, 2046, 2048, 2050, 30000, 30002, 40000, 123456};
    for (bool ignore : {true, false}) {
        for (long count : counts) {
            SCOPED_TRACE(std::to_string(count) + (ignore ? " ignoring silence" : ""));
            Test_Emu emu;
            emu.ignore_silence(ignore);
            emu.tail = kRamp;
            ASSERT_EQ(emu.load_tracks(1), nullptr);
            ASSERT_EQ(emu.start_track(0), nullptr);
            ASSERT_EQ(emu.skip(count), nullptr);
            EXPECT_EQ(emu.tell(), count * 1000 / kSecond);
            short out[4096];
            ASSERT_EQ(emu.play(4096, out), nullptr);
            for (long i = 0; i < 4096; ++i)
                ASSERT_EQ(out[i], ramp(count + i)) << i;
        }
    }
}

TEST(MusicEmuSkip, SilenceIsCountedFromWhereASkipLands)
{
    // Skipped audio is not looked at: a short rest right after a skip (or a seek) must not
    // count as silence reaching back to the last sound heard before it.
    struct Case {
        const char* how;
        long rest; // samples of the rest the skip lands in
        bool ends;
    };
    const Case cases[] = {
        {"short rest", kSecond / 2, false},
        {"rest longer than the silence limit", 8 * kSecond, true},
    };
    for (const Case& c : cases) {
        for (bool by_seek : {false, true}) {
            SCOPED_TRACE(std::string(c.how) + (by_seek ? " after a seek" : " after a skip"));
            Test_Emu emu;
            emu.fast_skip = true;
            emu.set_silence_lookahead(1); // as the VGM emulator runs
            emu.script = {{kSecond, kRamp}, {19 * kSecond, 0}, {c.rest, 0}};
            emu.tail = kRamp;
            ASSERT_EQ(emu.load_tracks(1), nullptr);
            ASSERT_EQ(emu.start_track(0), nullptr);
            if (by_seek)
                ASSERT_EQ(emu.seek(20000), nullptr);
            else
                ASSERT_EQ(emu.skip(20 * kSecond), nullptr);
            std::vector<short> out = play_until_end(emu, 1024, c.rest + kSecond);
            EXPECT_EQ(emu.track_ended(), c.ends);
            if (!c.ends) {
                for (long i = c.rest; i < (long)out.size(); ++i)
                    ASSERT_EQ(out[i], ramp(i - c.rest)) << i;
            }
        }
    }
}

TEST(MusicEmuSkip, LongSkipRunsMutedAndRestoresTheMask)
{
    Test_Emu emu;
    emu.ignore_silence(true);
    emu.tail = kRamp;
    ASSERT_EQ(emu.load_tracks(1), nullptr);
    emu.mute_voices(5);
    ASSERT_EQ(emu.start_track(0), nullptr);
    ASSERT_EQ(emu.skip(40000), nullptr);
    EXPECT_EQ(emu.muted_samples, 13 * 2048); // muted until 13,376 remain
    EXPECT_EQ(emu.pos, 40000);
    EXPECT_EQ(emu.mute_mask(), 5);
    EXPECT_EQ(emu.last_mask, 5);
}

TEST(MusicEmuSkip, SeekBackRestartsAndSkipsForward)
{
    Test_Emu emu;
    emu.ignore_silence(true);
    emu.tail = kRamp;
    ASSERT_EQ(emu.load_tracks(1), nullptr);
    ASSERT_EQ(emu.start_track(0), nullptr);
    std::vector<short> out(2 * kSecond);
    ASSERT_EQ(emu.play((long)out.size(), out.data()), nullptr);
    ASSERT_EQ(emu.seek(500), nullptr);
    EXPECT_EQ(emu.tell(), 500);
    short next[2];
    ASSERT_EQ(emu.play(2, next), nullptr);
    EXPECT_EQ(next[0], ramp(kSecond / 2));
    ASSERT_EQ(emu.seek(1500), nullptr);
    ASSERT_EQ(emu.play(2, next), nullptr);
    EXPECT_EQ(next[0], ramp(kSecond * 3 / 2));
}

TEST(MusicEmuSkip, TracksLongerThanThirtyTwoBitCountsKeepTheirTime)
{
    for (bool ignore : {true, false}) {
        SCOPED_TRACE(ignore);
        Test_Emu emu;
        emu.fast_skip = true;
        emu.ignore_silence(ignore);
        emu.tail = kRamp;
        ASSERT_EQ(emu.load_tracks(1), nullptr);
        ASSERT_EQ(emu.start_track(0), nullptr);
        const long ten_hours = 10L * 3600 * kSecond; // 3,175,200,000 samples
        ASSERT_EQ(emu.skip(ten_hours), nullptr);
        EXPECT_EQ(emu.tell(), 10L * 3600 * 1000);
        short out[2048];
        ASSERT_EQ(emu.play(2048, out), nullptr);
        for (long i = 0; i < 2048; ++i)
            ASSERT_EQ(out[i], ramp(ten_hours + i)) << i;
        EXPECT_FALSE(emu.track_ended());

        ASSERT_EQ(emu.set_fade(10L * 3600 * 1000 + 100, 1000), nullptr);
        std::vector<short> rest = play_until_end(emu, 1024, 3 * kSecond);
        EXPECT_TRUE(emu.track_ended());
        EXPECT_NEAR(emu.tell(), 10L * 3600 * 1000 + 1100, 30);
    }
}

TEST(MusicEmuFade, FadeFallsToZeroAtItsEnd)
{
    Test_Emu emu;
    emu.ignore_silence(true);
    emu.tail = 10000;
    ASSERT_EQ(emu.load_tracks(1), nullptr);
    ASSERT_EQ(emu.start_track(0), nullptr);
    ASSERT_EQ(emu.set_fade(1000, 2000), nullptr);
    std::vector<short> out = play_until_end(emu, 512, 5 * kSecond);
    ASSERT_TRUE(emu.track_ended());
    // The gain steps once per 512-sample block, so the end lands within a few blocks of 3 s.
    EXPECT_GT(emu.tell(), 2950);
    EXPECT_LE(emu.tell(), 3050);

    for (long i = 0; i < kSecond; ++i)
        ASSERT_EQ(out[i], 10000) << i;
    for (size_t i = 1; i < out.size(); ++i)
        ASSERT_LE(out[i], out[i - 1]) << i;
    // Eight halvings over the fade: halfway through it the level is about 1/16.
    short halfway = out[2 * kSecond];
    EXPECT_GT(halfway, 500);
    EXPECT_LT(halfway, 700);
    EXPECT_LE(out.back(), 10000 * 64 / 16384);

    std::vector<short> after(4096, 1);
    ASSERT_EQ(emu.play(4096, after.data()), nullptr);
    for (short s : after)
        ASSERT_EQ(s, 0);
}

TEST(MusicEmuFade, FadesTooShortToStepAreRefused)
{
    struct Case {
        long length_ms;
        bool accepted;
    };
    // A fade step is 512 samples per halving: 44,100 Hz needs at least 47 ms.
    const Case cases[] = {{0, false}, {-100, false}, {10, false}, {46, false}, {47, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length_ms);
        Test_Emu emu;
        emu.ignore_silence(true);
        emu.tail = 10000;
        ASSERT_EQ(emu.load_tracks(1), nullptr);
        ASSERT_EQ(emu.start_track(0), nullptr);
        vorple_err_t err = emu.set_fade(100, c.length_ms);
        EXPECT_EQ(err == nullptr, c.accepted);
        std::vector<short> out = play_until_end(emu, 1024, kSecond);
        EXPECT_EQ(emu.track_ended(), c.accepted);
        if (!c.accepted) {
            for (short s : out)
                ASSERT_EQ(s, 10000);
        }
    }
}

TEST(MusicEmuAppend, AppendingKeepsThePlayPosition)
{
    for (bool ignore : {true, false}) {
        SCOPED_TRACE(ignore);
        Test_Emu emu;
        emu.ignore_silence(ignore);
        emu.tail = kRamp;
        ASSERT_EQ(emu.load_tracks(1), nullptr);
        long loaded = emu.file_bytes();
        ASSERT_EQ(emu.start_track(0), nullptr);
        std::vector<short> out(10000);
        ASSERT_EQ(emu.play(5000, out.data()), nullptr);
        long before = emu.tell();

        unsigned char chunk[100];
        for (int i = 0; i < 100; ++i)
            chunk[i] = (unsigned char)(i + 1);
        Mem_File_Reader in(chunk, sizeof chunk);
        ASSERT_EQ(emu.append(in), nullptr);

        EXPECT_EQ(emu.tell(), before);
        EXPECT_FALSE(emu.track_ended());
        EXPECT_EQ(emu.current_track(), 0);
        EXPECT_EQ(emu.appended_offset, loaded);
        EXPECT_EQ(emu.appended, std::vector<unsigned char>(chunk, chunk + 100));
        EXPECT_EQ(emu.file_bytes(), loaded + 100);

        ASSERT_EQ(emu.play(5000, out.data() + 5000), nullptr);
        for (long i = 0; i < 10000; ++i)
            ASSERT_EQ(out[i], ramp(i)) << i;
    }
}

vorple_err_t failing_source(void*, void*, int)
{
    return "source failed";
}

TEST(MusicEmuAppend, AFailedAppendChangesNothing)
{
    Test_Emu emu;
    ASSERT_EQ(emu.load_tracks(1), nullptr);
    long loaded = emu.file_bytes();
    Callback_Reader in(failing_source, 64, nullptr);
    EXPECT_EQ(text(emu.append(in)), "source failed");
    EXPECT_EQ(emu.file_bytes(), loaded);
    EXPECT_EQ(emu.appended_offset, -1);
}

TEST(MusicEmuTrack, InvalidTrackLeavesNoCurrentTrack)
{
    Test_Emu emu;
    ASSERT_EQ(emu.load_tracks(2), nullptr);
    EXPECT_EQ(text(emu.start_track(2)), "Invalid track");
    EXPECT_EQ(text(emu.start_track(-1)), "Invalid track");
    EXPECT_EQ(emu.current_track(), -1);
    EXPECT_TRUE(emu.track_ended());
    ASSERT_EQ(emu.start_track(1), nullptr);
    EXPECT_EQ(emu.current_track(), 1);
    EXPECT_EQ(emu.started_track, 1);
}

TEST(MusicEmuTrack, PlayAfterTheEndGivesZerosAndAdvancesTheTime)
{
    Test_Emu emu;
    emu.tail = kRamp;
    emu.fail_at = 4096;
    ASSERT_EQ(emu.load_tracks(1), nullptr);
    ASSERT_EQ(emu.start_track(0), nullptr);
    // The emulator's error ends the track once what it rendered before is delivered.
    std::vector<short> out = play_until_end(emu, 1024, kSecond);
    EXPECT_EQ(text(emu.warning()), "emulator broke");
    EXPECT_EQ(emu.warning(), nullptr);
    for (long i = 0; i < 4096; ++i)
        ASSERT_EQ(out[i], ramp(i)) << i;
    long before = emu.tell();
    std::vector<short> after(kSecond, 7);
    ASSERT_EQ(emu.play(kSecond, after.data()), nullptr);
    for (short s : after)
        ASSERT_EQ(s, 0);
    EXPECT_EQ(emu.tell(), before + 1000);
}

TEST(MusicEmuTrack, TempoIsClamped)
{
    // A tempo that is not a number plays at the normal speed.
    const double cases[][2] = {{10, 4.0}, {0, 0.02}, {-1, 0.02}, {1.5, 1.5}, {std::nan(""), 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        Test_Emu emu;
        emu.set_tempo(c[0]);
        EXPECT_EQ(emu.tempo(), c[1]);
        EXPECT_EQ(emu.last_tempo, c[1]);
    }
}

TEST(MusicEmuTrack, LoadReappliesTempoAndMuteMask)
{
    Test_Emu emu;
    emu.set_tempo(2.0);
    emu.mute_voices(3);
    emu.last_tempo = 0;
    emu.last_mask = 0;
    ASSERT_EQ(emu.load_tracks(1), nullptr);
    EXPECT_EQ(emu.last_tempo, 2.0);
    EXPECT_EQ(emu.last_mask, 3);
    emu.mute_voice(3, true);
    EXPECT_EQ(emu.mute_mask(), 11);
    emu.mute_voice(0, false);
    EXPECT_EQ(emu.mute_mask(), 10);
}

TEST(MusicEmuTrack, AFailedLoadLeavesTheFileUnloaded)
{
    Test_Emu emu;
    ASSERT_EQ(emu.load_tracks(3), nullptr);
    EXPECT_EQ(text(emu.load_mem("", 0)), "Wrong file type for this emulator");
    EXPECT_EQ(emu.track_count(), 0);
    EXPECT_EQ(emu.file_bytes(), 0);
    EXPECT_TRUE(emu.track_ended());
}

TEST(CmeFile, FieldsAreTrimmed)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"  <?>  ", ""}, {"?", ""}, {"< ? >", ""}, {" Song\t", "Song"},
        {"\x01\x02" "abc\xE9 ", "abc\xE9"}, {"   ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        char out[256] = "unchanged";
        Cme_File::copy_field_(out, c.in);
        EXPECT_STREQ(out, c.out);
    }
    char out[256] = "unchanged";
    Cme_File::copy_field_(out, "");
    Cme_File::copy_field_(out, nullptr);
    EXPECT_STREQ(out, "unchanged");

    std::string longer(400, 'x');
    Cme_File::copy_field_(out, longer.c_str());
    EXPECT_EQ(std::strlen(out), 255u);
}

TEST(CmeFile, TrackInfoComesFromTheTypeAndTheFile)
{
    Test_Emu emu;
    ASSERT_EQ(emu.load_tracks(2), nullptr);
    track_info_t info;
    ASSERT_EQ(emu.track_info(&info, 1), nullptr);
    EXPECT_EQ(info.track_count, 2);
    EXPECT_STREQ(info.system_name, "Test System");
    EXPECT_EQ(info.length_ms, 2000);
    EXPECT_EQ(info.intro_ms, -1);
    EXPECT_STREQ(info.song_name, "");
    EXPECT_STREQ(info.comment_text, "track comment");
    EXPECT_EQ(text(emu.track_info(&info, 2)), "Invalid track");
}

vorple_err_t load_m3u(Test_Emu& emu, const std::string& source)
{
    Mem_File_Reader in(source.data(), (long)source.size());
    return emu.load_m3u(in);
}

TEST(CmeFile, PlaylistMapsTracksAndFillsTrackInfo)
{
    Test_Emu emu;
    ASSERT_EQ(emu.load_tracks(3), nullptr);
    ASSERT_EQ(load_m3u(emu, "#Composer: Someone\n"
                            "#Engineer: Engineer\n"
                            "#Ripping: Ripper\n"
                            "a.tst,3,Third,1:00\n"
                            "a.tst,$0,Zeroth,0:30,0:10-\n"
                            "a.tst,1,Bad,1:00x\n"),
        nullptr);
    EXPECT_EQ(text(emu.warning()), "Problem in m3u at line 6");
    EXPECT_EQ(emu.track_count(), 2);

    ASSERT_EQ(emu.start_track(0), nullptr);
    EXPECT_EQ(emu.started_track, 2); // decimal numbers count from 1
    ASSERT_EQ(emu.start_track(1), nullptr);
    EXPECT_EQ(emu.started_track, 0); // hexadecimal ones from 0

    track_info_t info;
    ASSERT_EQ(emu.track_info(&info, 1), nullptr);
    EXPECT_STREQ(info.song_name, "Zeroth");
    EXPECT_STREQ(info.author_name, "Someone");
    EXPECT_STREQ(info.ripper_name, "Ripper");
    EXPECT_EQ(info.length_ms, 30000);
    EXPECT_EQ(info.intro_ms, 10000);
    EXPECT_EQ(info.loop_ms, 20000);

    emu.clear_playlist();
    EXPECT_EQ(emu.track_count(), 3);
}

TEST(CmeFile, PlaylistTracksOutsideTheFileAreRefused)
{
    const char* sources[] = {"a.tst,4\n", "a.tst,0\n", "a.tst,$3\n"};
    for (const char* source : sources) {
        SCOPED_TRACE(source);
        Test_Emu emu;
        ASSERT_EQ(emu.load_tracks(3), nullptr);
        ASSERT_EQ(load_m3u(emu, source), nullptr);
        EXPECT_EQ(text(emu.start_track(0)), "Invalid track in m3u playlist");
        EXPECT_EQ(emu.current_track(), -1);
    }
}

TEST(CmeFile, AFailedPlaylistLoadRestoresTheFilesTracks)
{
    Test_Emu emu;
    ASSERT_EQ(emu.load_tracks(3), nullptr);
    ASSERT_EQ(load_m3u(emu, "a.tst,1\n"), nullptr);
    EXPECT_EQ(emu.track_count(), 1);
    EXPECT_EQ(text(load_m3u(emu, "#nothing\n")), "Not an m3u playlist");
    EXPECT_EQ(emu.track_count(), 3);
    ASSERT_EQ(emu.start_track(2), nullptr);
    EXPECT_EQ(emu.started_track, 2);
}

std::string write_temp(const std::vector<unsigned char>& bytes, bool compress)
{
    std::string path = testing::TempDir() + "cmefileXXXXXX";
    std::vector<char> name(path.begin(), path.end());
    name.push_back(0);
    int fd = mkstemp(name.data());
    EXPECT_GE(fd, 0);
    close(fd);
    if (compress) {
        gzFile gz = gzopen(name.data(), "wb");
        gzwrite(gz, bytes.data(), (unsigned)bytes.size());
        gzclose(gz);
    } else {
        FILE* f = std::fopen(name.data(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return name.data();
}

TEST(CmeFile, LoadFileReadsPlainAndCompressedFiles)
{
    std::vector<unsigned char> bytes(5000, 0x11);
    bytes[0] = 4;
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress);
        std::string path = write_temp(bytes, compress);
        Test_Emu emu;
        EXPECT_EQ(emu.load_file(path.c_str()), nullptr);
        EXPECT_EQ(emu.track_count(), 4);
        EXPECT_EQ(emu.file_bytes(), 5000);
        std::remove(path.c_str());
    }
}

class Test_Info : public Cme_Info_ {
protected:
    vorple_err_t load_mem_(unsigned char const*, long size) override
    {
        return size ? nullptr : cme_wrong_file_type;
    }
    vorple_err_t track_info_(track_info_t*, int) const override { return nullptr; }
};

TEST(CmeInfo, InformationOnlyTypesRefuseToPlay)
{
    Test_Info info;
    ASSERT_EQ(info.load_mem("x", 1), nullptr);
    EXPECT_EQ(info.track_count(), 1);
    EXPECT_EQ(text(info.start_track(0)), "Use full emulator for playback");
    short out[4] = {1, 2, 3, 4};
    ASSERT_EQ(info.play(4, out), nullptr);
    EXPECT_EQ(out[0], 0);
}

} // namespace
