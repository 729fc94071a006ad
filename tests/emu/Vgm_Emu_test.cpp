/*
 * Builds small VGM files in memory, loads them and checks what comes back: error texts, voice
 * layout, header lengths, tag texts and rendered sound. VgmWriter supplies header fields and
 * commands, and several tests then patch single words so that just one thing is wrong. Loading
 * with a sample rate gives a playable emulator, while a rate of -1 gives one that only reads
 * information; the length and tag tests run both and expect equal answers. Most of the append
 * tests feed command chunks to an emulator that is already playing, so their order of append and
 * render calls matters.
 */
#include "emu/Vgm_Emu.h"
#include "emu/Vgm_File.h"
#include "emu/cme.h"
#include "emu/support/SignalAnalysis.h"
#include "emu/support/VgmTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace vgmtest;

namespace {

const char kWrongType[] = "Wrong file type for this emulator";

// Returns a value, so it can only use EXPECT: gtest's ASSERT macros return from the function and
// need it to be void. A failed query is reported, but the caller still goes on.
track_info_t info_of(const Music_Emu* emu)
{
    track_info_t info;
    EXPECT_EQ(emu->track_info(&info, 0), nullptr);
    return info;
}

TEST(VgmLoad, RejectsShortFilesAndForeignHeaders)
{
    Bytes header64(64, 0);
    std::memcpy(header64.data(), "Vgm ", 4);
    const char* err = nullptr;
    open_vgm(header64, &err);
    EXPECT_STREQ(err, kWrongType);

    // The header alone, 64 bytes, is refused; one byte more loads. The version field is zero, so
    // commands start at 0x40, which is exactly the added end command.
    Bytes header65 = header64;
    header65.push_back(0x66);
    open_vgm(header65, &err);
    EXPECT_EQ(err, nullptr);

    Bytes foreign = VgmWriter().end().file();
    std::memcpy(foreign.data(), "Vgz ", 4);
    open_vgm(foreign, &err);
    EXPECT_STREQ(err, kWrongType);
}

TEST(VgmLoad, FailedLoadLeavesNothingToPlay)
{
    VgmWriter w;
    w.ym2612_clock = 100; // below the FM sample rate: the chip refuses it
    w.wait(100).end();
    const char* err = nullptr;
    EmuPtr emu = open_vgm(w.file(), &err);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(emu->track_count(), 0);
    EXPECT_NE(cme_start_track(emu.get(), 0), nullptr);
    // The array is not initialised, so the zeros checked below have to be written by cme_play,
    // which reports no error although the start failed.
    short out[64];
    EXPECT_EQ(cme_play(emu.get(), 64, out), nullptr);
    for (short s : out)
        EXPECT_EQ(s, 0);
}

TEST(VgmLoad, ChipsDecideVoices)
{
    struct Case {
        uint32_t ym2612, ym2413;
        int voices;
        const char* first;
        const char* last;
    };
    // Either FM clock selects the layout of six FM voices, PCM and PSG, eight in total, and two
    // clocks together still give eight. With neither, the four PSG voices are listed one by one.
    const Case cases[] = {
        {7680000, 0, 8, "FM 1", "PSG"},
        {0, 3579545, 8, "FM 1", "PSG"},
        {7680000, 3579545, 8, "FM 1", "PSG"},
        {0, 0, 4, "Square 1", "Noise"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voices);
        VgmWriter w;
        w.ym2612_clock = c.ym2612;
        w.ym2413_clock = c.ym2413;
        w.wait(10).end();
        EmuPtr emu = open_vgm(w.file());
        ASSERT_EQ(cme_voice_count(emu.get()), c.voices);
        EXPECT_STREQ(cme_voice_name(emu.get(), 0), c.first);
        EXPECT_STREQ(cme_voice_name(emu.get(), c.voices - 1), c.last);
        EXPECT_EQ(as_vgm(emu)->uses_fm(), c.ym2612 || c.ym2413);
    }
}

TEST(VgmLoad, PsgClockZeroMeansNtsc)
{
    VgmWriter w;
    w.sn76489_clock = 0;
    w.wait(10).end();
    EmuPtr emu = open_vgm(w.file());
    EXPECT_EQ(as_vgm(emu)->psg_clock_rate(), 3579545);
    // 3579545 / 44100 is 81.1688 clocks per sample, and times 4096 that gives 332467.49, kept as a
    // whole number.
    EXPECT_EQ(as_vgm(emu)->band_time_step(), 332467); // PSG clocks per stream sample x 4096
}

TEST(VgmLoad, FirstCommandFollowsVersionAndDataOffset)
{
    struct Case {
        uint32_t version, data_offset;
        long first;
    };
    // The offset field sits at 0x34 and counts from itself, so 0x4C means 0x34 + 0x4C = 0x80. It
    // counts only from version 1.50 on; older versions and a zero offset start at 0x40. An offset
    // past the end is cut back to the file size: 0x80 plus three bytes of wait and one of end.
    const Case cases[] = {
        {0x150, 0x4C, 0x80}, {0x151, 0x4C, 0x80}, {0x150, 0, 0x40}, {0x110, 0x4C, 0x40}, {0x101, 0x4C, 0x40},
        {0x150, 0x7FFFFFF0, 0x80 + 4}, // beyond the file: nothing to play
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        VgmWriter w;
        w.version = c.version;
        w.data_offset = c.data_offset;
        w.wait(100).end();
        EmuPtr emu = open_vgm(w.file());
        EXPECT_EQ(as_vgm(emu)->stream_pos_offset(), c.first);
        render(emu.get(), 4000); // must not read there
    }
}

TEST(VgmTrackInfo, LengthsFromHeader)
{
    struct Case {
        uint32_t total, loop_offset, loop_samples;
        long length, intro, loop;
    };
    // Samples at 44,100 Hz become milliseconds: 441000 is 10000 ms and a loop of 88200 is 2000 ms,
    // which leaves an intro of 8000. A looped track has no fixed length, so its length is -1.
    const Case cases[] = {
        {441000, 0, 0, 10000, 10000, 0},
        {441000, 0x100, 88200, -1, 8000, 2000},
        {441000, 0, 88200, 10000, 10000, 0}, // loop samples without a loop offset
        {0, 0x100, 88200, -1, -1, -1}, // no length: nothing is set
        {441000, 0x100, 882000, -1, 0, 20000}, // a loop longer than the track: no negative intro
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        // The commands last only 10 samples, so the expected lengths can only come from the
        // patched header words.
        Bytes file = VgmWriter().wait(10).end().file();
        put_le32(file, 0x18, c.total);
        put_le32(file, 0x1C, c.loop_offset);
        put_le32(file, 0x20, c.loop_samples);
        for (int rate : {44100, -1}) {
            EmuPtr emu(cme_new_emu(cme_vgm_type, rate));
            ASSERT_EQ(cme_load_data(emu.get(), file.data(), (long)file.size()), nullptr);
            track_info_t info = info_of(emu.get());
            EXPECT_EQ(info.length_ms, c.length);
            EXPECT_EQ(info.intro_ms, c.intro);
            EXPECT_EQ(info.loop_ms, c.loop);
            EXPECT_STREQ(info.system_name, "Sega SMS/Genesis");
        }
    }
}

TEST(VgmTrackInfo, Gd3TextsInTagOrder)
{
    std::u16string long_name(300, u'x');
    // Names come in pairs, English then Japanese, followed by date, ripper and notes. The English
    // ones are expected, and the date ends up in the notice field.
    const std::vector<std::u16string> strings = {
        u"Caf\u00e9 \u266a", u"jp title", u"The Game", u"jp game", u"Mega Drive", u"jp system",
        u"Ann Author", u"jp author", u"2024/03/05", u"Maker", long_name,
    };
    Bytes file = VgmWriter().wait(10).end().file_with_gd3(strings);
    for (int rate : {44100, -1}) {
        SCOPED_TRACE(rate);
        EmuPtr emu(cme_new_emu(cme_vgm_type, rate));
        ASSERT_EQ(cme_load_data(emu.get(), file.data(), (long)file.size()), nullptr);
        track_info_t info = info_of(emu.get());
        // The accented letter fits in one byte, 0xE9; the music note does not and becomes a
        // question mark.
        EXPECT_STREQ(info.song_name, "Caf\xe9 ?");
        EXPECT_STREQ(info.game_name, "The Game");
        EXPECT_STREQ(info.system_name, "Mega Drive");
        EXPECT_STREQ(info.author_name, "Ann Author");
        EXPECT_STREQ(info.notice_text, "2024/03/05");
        EXPECT_STREQ(info.ripper_name, "Maker");
        EXPECT_EQ(std::string(info.comment_text), std::string(255, 'x'));
    }
}

TEST(VgmTrackInfo, DamagedTagsLeaveTextsEmpty)
{
    Bytes good = VgmWriter().wait(10).end().file_with_gd3({u"Title"});
    size_t tag = good.size() - gd3_tag({u"Title"}).size();
    struct Case {
        const char* what;
        size_t pos;
        uint32_t value;
    };
    // The word at 0x14 is an offset from itself: 0x10 points to 0x24, inside the header, and the
    // third case leaves just four bytes to read. In the last case 0xFFFFFFF8 plus the 12 bytes of
    // tag header is 4 in 32 bits, so a check made by adding would pass.
    const Case cases[] = {
        {"offset below the header", 0x14, 0x10},
        {"offset beyond the file", 0x14, 0x7FFFFFF0},
        {"offset to the last bytes", 0x14, (uint32_t)(good.size() - 0x14 - 4)},
        {"wrong magic", tag, 0x20336448},
        {"version 2.00", tag + 4, 0x200},
        {"data longer than the file", tag + 8, 0x1000},
        {"data length that wraps", tag + 8, 0xFFFFFFF8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = good;
        put_le32(file, c.pos, c.value);
        for (int rate : {44100, -1}) {
            EmuPtr emu(cme_new_emu(cme_vgm_type, rate));
            ASSERT_EQ(cme_load_data(emu.get(), file.data(), (long)file.size()), nullptr);
            track_info_t info = info_of(emu.get());
            EXPECT_STREQ(info.song_name, "");
        }
    }
    // A tag cut short ends its last text at the end of the data.
    Bytes cut = good;
    // Four bytes hold two UTF-16 units, hence the expected two letters.
    put_le32(cut, tag + 8, 4);
    EmuPtr emu(cme_new_emu(cme_vgm_type, 44100));
    ASSERT_EQ(cme_load_data(emu.get(), cut.data(), (long)cut.size()), nullptr);
    EXPECT_STREQ(info_of(emu.get()).song_name, "Ti");
}

TEST(VgmAppend, AppendedCommandsPlayAtOnceAndInfoStays)
{
    VgmWriter w;
    w.ym2612_clock = 7680000;
    w.wait(4410).end();
    Bytes file = w.file_with_gd3({u"Live"});
    EmuPtr emu = open_vgm(file);
    render(emu.get(), 44100); // the data runs out
    EXPECT_LT(rms(render(emu.get(), 4410)), 1.0);

    VgmWriter more;
    ym2612_sine(more, 0, 4, 1081);
    more.wait(44100);
    Bytes chunk = more.commands();
    Mem_File_Reader in(chunk.data(), (long)chunk.size());
    ASSERT_EQ(emu->append(in), nullptr);
    std::vector<int16_t> out = render(emu.get(), 4410);
    EXPECT_GT(rms(out, 2000), 1000.0);

    track_info_t info = info_of(emu.get());
    EXPECT_EQ(info.length_ms, 100);
    EXPECT_STREQ(info.song_name, "Live");
}

TEST(VgmAppend, NeedsALoadedFile)
{
    EmuPtr emu(cme_new_emu(cme_vgm_type, 44100));
    const unsigned char bytes[] = {0x62};
    Mem_File_Reader in(bytes, 1);
    EXPECT_NE(emu->append(in), nullptr);
}

TEST(VgmAppend, SurvivesTheFileMovingWhileARunIsUnfinished)
{
    // The DAC run is cut by the first frame; appends then move the file data many times.
    VgmWriter w;
    w.ym2612_clock = 7680000;
    Bytes levels(3000);
    for (size_t i = 0; i < levels.size(); i++)
        levels[i] = (uint8_t)(i * 7);
    w.dac_run(levels);
    EmuPtr emu = open_vgm(w.file());
    render(emu.get(), 100);
    for (int i = 0; i < 50; i++) {
        // 0x62 waits 735 samples, so one chunk lasts over a minute and playback falls ever further
        // behind the data. The file grows by 4096 bytes a round, and the unfinished DAC run must
        // go on reading from wherever the bytes now are.
        Bytes chunk(4096, 0x62);
        Mem_File_Reader in(chunk.data(), (long)chunk.size());
        ASSERT_EQ(emu->append(in), nullptr);
        render(emu.get(), 200);
    }
}

// Chunks appended while earlier ones have not all played, as when two live syncs come between
// two rendered frames: nothing written in an earlier chunk is lost (a lost key-off would leave
// its note sounding), and the new chunk still plays at once.
TEST(VgmAppend, UnplayedCommandsOfAnEarlierChunkAreNotLost)
{
    // A PSG tone is clock / (32 x period): 254 gives about 440.4 Hz and 127 about 880.8 Hz.
    const double kA4 = 3579545.0 / (32 * 254), kA5 = 3579545.0 / (32 * 127);
    auto append = [](Music_Emu* emu, const VgmWriter& w) {
        Bytes chunk = w.commands();
        Mem_File_Reader in(chunk.data(), (long)chunk.size());
        ASSERT_EQ(emu->append(in), nullptr);
    };
    auto level = [](const std::vector<int16_t>& out, double freq) {
        return signal_analysis::goertzelAmplitude(channel(out, 0), freq, 44100);
    };
    VgmWriter w;
    w.ym2612_clock = 7680000;
    w.wait(10).end();

    {
        SCOPED_TRACE("two chunks before a frame");
        EmuPtr emu = open_vgm(w.file());
        render(emu.get(), 4410);
        VgmWriter first, second;
        psg_tone(first, 0, 254);
        psg_tone(second, 1, 127);
        append(emu.get(), first);
        append(emu.get(), second);
        std::vector<int16_t> out = render(emu.get(), 8820);
        EXPECT_GT(level(out, kA4), 1000.0);
        EXPECT_GT(level(out, kA5), 1000.0);
    }
    {
        SCOPED_TRACE("a chunk still waiting");
        EmuPtr emu = open_vgm(w.file());
        render(emu.get(), 4410);
        VgmWriter first, second;
        psg_tone(first, 0, 254);
        // Only a small part of these waits is played before the second chunk comes, so the key-off
        // is still far ahead. Its write has to take effect when the second chunk is appended,
        // without the waits holding that chunk up.
        first.raw(Bytes(44100, 0x70)); // a second of one-sample waits
        psg_silence(first, 0); // its key-off
        psg_tone(second, 1, 127);
        append(emu.get(), first);
        EXPECT_GT(level(render(emu.get(), 4410), kA4), 1000.0);
        append(emu.get(), second);
        render(emu.get(), 2205); // what the resampler still holds
        std::vector<int16_t> out = render(emu.get(), 8820);
        EXPECT_LT(level(out, kA4), 50.0);
        EXPECT_GT(level(out, kA5), 1000.0);
    }
    {
        SCOPED_TRACE("a chunk cut inside a command");
        EmuPtr emu = open_vgm(w.file());
        render(emu.get(), 4410);
        VgmWriter first, second;
        psg_tone(first, 0, 254);
        first.raw({0x50}); // its operand is missing: the next chunk's bytes are not it
        psg_tone(second, 1, 127);
        append(emu.get(), first);
        append(emu.get(), second);
        std::vector<int16_t> out = render(emu.get(), 8820);
        EXPECT_GT(level(out, kA4), 1000.0);
        EXPECT_GT(level(out, kA5), 1000.0);
    }
}

TEST(VgmMute, PsgAndPcmBitsWithFm)
{
    VgmWriter w;
    w.ym2612_clock = 7680000;
    ym2612_sine(w, 0, 4, 1081);
    psg_tone(w, 0, 254); // 440 Hz
    w.ym2612(0, 0x2B, 0x80);
    // Alternating 0 and 255 every 50 samples makes a 441 Hz square wave, 20000 samples long.
    for (int i = 0; i < 200; i++)
        w.dac(0).wait(50).dac(255).wait(50);
    w.end();
    Bytes file = w.file();

    // Each voice alone, by muting everything else: FM 1 = bit 0, PCM = bit 6, PSG = bit 7.
    struct Case {
        int mask;
        bool loud;
    };
    // A set bit mutes, so ~0x01 leaves FM 1 alone and 0xFF mutes the eight voices there are.
    const Case cases[] = {
        {~0x01, true}, {~0x40, true}, {~0x80, true}, {0xFF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EmuPtr emu = open_vgm(file);
        cme_mute_voices(emu.get(), c.mask);
        std::vector<int16_t> out = render(emu.get(), 8820);
        if (c.loud)
            EXPECT_GT(rms(out, 4000), 300.0);
        else
            EXPECT_LT(rms(out, 4000), 5.0);
    }
}

TEST(VgmMute, SquareVoicesWithoutFm)
{
    VgmWriter w;
    psg_tone(w, 0, 254);
    psg_tone(w, 1, 127);
    w.wait(44100).end();
    EmuPtr emu = open_vgm(w.file());
    // Without FM the bits are the PSG voices themselves: bit 0 is the first square here, not FM 1,
    // and no single bit stands for the whole PSG.
    cme_mute_voices(emu.get(), 0x01);
    std::vector<int16_t> one = render(emu.get(), 8820);
    EmuPtr both = open_vgm(w.file());
    std::vector<int16_t> two = render(both.get(), 8820);
    EXPECT_GT(rms(one, 2000), 500.0);
    // Two equal tones of different pitch should raise the rms by about 1.41 times, so 1.2 leaves
    // room.
    EXPECT_GT(rms(two, 2000), rms(one, 2000) * 1.2);
    cme_mute_voices(emu.get(), 0x03);
    render(emu.get(), 4410); // what the buffer already holds
    EXPECT_LT(rms(render(emu.get(), 8820)), 5.0);
}

TEST(VgmFile, InformationOnlyObjectCannotPlay)
{
    Bytes file = VgmWriter().wait(441).end().file();
    EmuPtr info(cme_new_emu(cme_vgm_type, -1));
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(cme_load_data(info.get(), file.data(), (long)file.size()), nullptr);
    EXPECT_STREQ(cme_start_track(info.get(), 0), "Use full emulator for playback");
    Bytes short_file(64, 0);
    std::memcpy(short_file.data(), "Vgm ", 4);
    EXPECT_STREQ(cme_load_data(info.get(), short_file.data(), 64), kWrongType);
}

} // namespace
