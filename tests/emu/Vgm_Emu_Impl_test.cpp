#include "emu/Data_Reader.h"
#include "emu/Vgm_Emu.h"
#include "emu/cme.h"
#include "emu/support/VgmTestUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace vgmtest;

namespace {

// A bank whose byte i is distinct from its neighbours, so that the DAC level names the byte.
Bytes ramp(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = (uint8_t)(i % 251);
    return b;
}

// Streams without an FM chip: run_commands can be driven frame by frame directly.
EmuPtr psg_only(VgmWriter& w)
{
    const char* err = nullptr;
    EmuPtr emu = open_vgm(w.file(), &err);
    EXPECT_EQ(err, nullptr);
    return emu;
}

TEST(VgmInterpreter, CommandLengths)
{
    struct Case {
        int cmd, len;
    };
    const Case cases[] = {{0x00, 1}, {0x2F, 1}, {0x30, 2}, {0x4F, 2}, {0x50, 3}, {0x5F, 3}, {0x60, 1}, {0x9F, 1},
        {0xA0, 3}, {0xBF, 3}, {0xC0, 4}, {0xDF, 4}, {0xE0, 5}, {0xFF, 5}, {0x100, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmd);
        EXPECT_EQ(Vgm_Emu_Impl::command_len(c.cmd), c.len);
    }
}

TEST(VgmInterpreter, TickRunCrossesFramesAndTakesExactlyItsLength)
{
    VgmWriter w;
    w.data_block(ramp(2000)).voice_start(0, 0).ticks(1000).dac(7).end();
    EmuPtr emu = psg_only(w);
    Vgm_Emu* vgm = as_vgm(emu);
    for (int frame = 1; frame <= 3; frame++) {
        vgm->run_commands(300);
        EXPECT_EQ(vgm->current_dac_level(), (300 * frame - 1) % 251);
        EXPECT_EQ(vgm->stream_time(), 0);
    }
    vgm->run_commands(300);
    // 100 ticks finish the run; the level write after it happens at stream time 100.
    EXPECT_EQ(vgm->current_dac_level(), 7);
    EXPECT_EQ(vgm->stream_time(), 100);
}

TEST(VgmInterpreter, ByteBlockResumesWithItsFirstUnplayedByte)
{
    Bytes levels(1000);
    for (size_t i = 0; i < levels.size(); i++)
        levels[i] = (uint8_t)(i % 200 + 1);
    VgmWriter w;
    w.dac_run(levels).end();
    EmuPtr emu = psg_only(w);
    Vgm_Emu* vgm = as_vgm(emu);
    vgm->run_commands(600); // 300 bytes, one per two samples
    EXPECT_EQ(vgm->current_dac_level(), levels[299]);
    EXPECT_EQ(vgm->stream_time(), 0);
    vgm->run_commands(1000); // bytes 300..799
    EXPECT_EQ(vgm->current_dac_level(), levels[799]);
    vgm->run_commands(1000); // the last 200 bytes take 400 samples, then the data ends
    EXPECT_EQ(vgm->current_dac_level(), levels[999]);
    EXPECT_EQ(vgm->stream_time(), 400);
}

TEST(VgmInterpreter, OwnCommandsSoundLikeTheirLongForms)
{
    // Each pair must render identically with an FM chip present, whatever the frame boundaries.
    Bytes bank = ramp(5000);
    Bytes levels(3001);
    for (size_t i = 0; i < levels.size(); i++)
        levels[i] = (uint8_t)((i * 37) & 0xFF);

    auto fm = [](VgmWriter& w) -> VgmWriter& {
        w.ym2612_clock = 7680000;
        return w.dac_gate(true);
    };
    VgmWriter ticks_short, ticks_long, run_short, run_long;
    fm(ticks_short).data_block(bank).voice_start(0, 0).voice_start(1, 1000).voice_shift(1, 1).ticks(4000).end();
    fm(ticks_long).data_block(bank).voice_start(0, 0).voice_start(1, 1000).voice_shift(1, 1);
    for (int i = 0; i < 4000; i++)
        ticks_long.tick_wait(1);
    ticks_long.end();
    fm(run_short).dac_run(levels).end();
    fm(run_long);
    for (uint8_t level : levels)
        run_long.dac(level).wait(2);
    run_long.end();

    const std::pair<VgmWriter*, VgmWriter*> pairs[] = {{&ticks_short, &ticks_long}, {&run_short, &run_long}};
    for (auto& p : pairs) {
        EmuPtr a = open_vgm(p.first->file());
        EmuPtr b = open_vgm(p.second->file());
        std::vector<int16_t> out_a = render(a.get(), 8000);
        std::vector<int16_t> out_b = render(b.get(), 8000);
        EXPECT_GT(rms(out_a), 100.0);
        EXPECT_EQ(out_a, out_b);
    }
}

TEST(VgmPcmMixer, VoiceWithLengthAndShift)
{
    Bytes bank(64);
    for (size_t i = 0; i < bank.size(); i++)
        bank[i] = (uint8_t)(i < 32 ? 200 - i : 10 + i);
    // A data block stops the voices but keeps their shifts and lengths.
    VgmWriter after, before;
    after.data_block(bank).voice_shift(0, 2).voice_length(0, 16).voice_start(0, 0).end();
    before.voice_shift(0, 2).voice_length(0, 16).data_block(bank).voice_start(0, 0).end();
    for (VgmWriter* w : {&after, &before}) {
        SCOPED_TRACE(w == &after ? "set after the data block" : "set before the data block");
        EmuPtr emu = psg_only(*w);
        Vgm_Emu* vgm = as_vgm(emu);
        vgm->run_commands(10);
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(vgm->pcm_read(), 128 + ((bank[i] - 128) >> 2)) << i;
        EXPECT_FALSE(vgm->pcm_voice_active(0));
        EXPECT_EQ(vgm->pcm_read(), 128);
    }
}

TEST(VgmPcmMixer, VoicesAddAndClamp)
{
    struct Case {
        uint8_t byte;
        int voices;
        int expected;
    };
    const Case cases[] = {{150, 1, 150}, {150, 2, 172}, {100, 2, 72}, {250, 2, 255}, {10, 3, 0}, {0, 4, 0},
        {255, 4, 255}, {127, 4, 124}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        VgmWriter w;
        w.data_block(Bytes(8, c.byte));
        for (int v = 0; v < c.voices; v++)
            w.voice_start(v, 0);
        w.end();
        EmuPtr emu = psg_only(w);
        as_vgm(emu)->run_commands(10);
        EXPECT_EQ(as_vgm(emu)->pcm_read(), c.expected);
    }
}

TEST(VgmPcmMixer, VoiceEnds)
{
    // Length 0 plays to the end of the bank; a start beyond the bank, a stop, a new data block
    // and voices that do not exist leave nothing playing.
    struct Case {
        const char* what;
        Bytes tail;
        int reads_before_stop;
    };
    const Case cases[] = {
        {"to the bank's end", {0xE0, 0, 0, 0, 0}, 10},
        {"start at the last byte", {0xE0, 9, 0, 0, 0}, 1},
        {"start beyond the bank", {0xE0, 10, 0, 0, 0}, 0},
        {"stop a stopped voice", {0xE0, 0xFF, 0xFF, 0xFF, 0xFF}, 0},
        {"stop a playing voice", {0xE0, 0, 0, 0, 0, 0xE0, 0xFF, 0xFF, 0xFF, 0xFF}, 0},
        {"length beyond the bank", {0xD0, 0x00, 0x10, 0xE0, 2, 0, 0, 0}, 8},
        {"new data block", {0xE0, 0, 0, 0, 0, 0x67, 0x66, 0, 1, 0, 0, 0, 0x90}, 0},
        {"voice 9", {0xF9, 1, 0xD9, 1, 0, 0xE9, 0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VgmWriter w;
        w.data_block(Bytes(10, 200)).raw(c.tail).end();
        EmuPtr emu = psg_only(w);
        Vgm_Emu* vgm = as_vgm(emu);
        vgm->run_commands(10);
        for (int i = 0; i < c.reads_before_stop; i++)
            EXPECT_EQ(vgm->pcm_read(), 200) << i;
        EXPECT_EQ(vgm->pcm_read(), 128);
        EXPECT_FALSE(vgm->pcm_voice_active(0));
    }
}

TEST(VgmPcmMixer, EveryDataBlockTypeReplacesTheBank)
{
    // The compiler's type byte says where a device keeps the data; the engine loads them all alike.
    for (int type : {0, 1, 2, 3, 0x40}) {
        SCOPED_TRACE(type);
        VgmWriter w;
        w.data_block(Bytes(50, 10)).data_block(Bytes(7, 240), type).voice_start(0, 6).end();
        EmuPtr emu = psg_only(w);
        Vgm_Emu* vgm = as_vgm(emu);
        vgm->run_commands(10);
        EXPECT_EQ(vgm->data_bank().size(), 7u);
        EXPECT_EQ(vgm->pcm_read(), 240);
        EXPECT_EQ(vgm->pcm_read(), 128);
    }
}

TEST(VgmDac, LevelWritesReachTheDacWithoutAYm2612)
{
    VgmWriter w;
    w.ym2413_clock = 3579545;
    w.dac(77).end();
    EmuPtr emu = open_vgm(w.file());
    render(emu.get(), 2000);
    EXPECT_EQ(as_vgm(emu)->current_dac_level(), 77);
}

TEST(VgmDac, GateFollowsRegister2BUnlessDiscrete)
{
    // FM channel 6 and a DAC square wave after one or two writes of register 0x2B. The open
    // DAC silences FM channel 6; the closed one is not heard. In discrete mode the writes are
    // dropped: the DAC stays open and FM channel 6 plays beside it.
    auto stream = [](std::vector<bool> gates) {
        VgmWriter w;
        w.ym2612_clock = 7680000;
        ym2612_sine(w, 5, 4, 1081);
        for (bool open : gates)
            w.dac_gate(open);
        for (int i = 0; i < 300; i++)
            w.dac(0).wait(50).dac(255).wait(50);
        w.end();
        return w.file();
    };
    const int kFmOnly = 0x40 | 0x80; // PCM and PSG muted
    const int kDacOnly = 0x3F | 0x80;
    struct Case {
        const char* what;
        std::vector<bool> gates;
        bool discrete;
        int mask;
        bool loud;
    };
    const Case cases[] = {
        {"closed: no DAC", {false}, false, kDacOnly, false},
        {"closed: FM 6 plays", {false}, false, kFmOnly, true},
        {"open: DAC", {true}, false, kDacOnly, true},
        {"open: FM 6 silent", {true}, false, kFmOnly, false},
        {"reopened: DAC", {false, true}, false, kDacOnly, true},
        {"discrete, closing ignored: DAC", {false}, true, kDacOnly, true},
        {"discrete, opening ignored: FM 6 plays", {true}, true, kFmOnly, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmuPtr emu = open_vgm(stream(c.gates), nullptr, c.discrete);
        cme_mute_voices(emu.get(), c.mask);
        std::vector<int16_t> out = render(emu.get(), 8820);
        if (c.loud)
            EXPECT_GT(rms(out, 4000), 300.0);
        else
            EXPECT_LT(rms(out, 4000), 5.0);
    }
}

TEST(VgmDac, FirstLevelAfterReopeningIsTheReference)
{
    VgmWriter w;
    w.ym2612_clock = 7680000;
    w.dac_gate(false).dac(200).wait(10);
    w.dac_gate(true).wait(10).dac(90).wait(10).dac(30).end();
    EmuPtr emu = open_vgm(w.file());
    Vgm_Emu* vgm = as_vgm(emu);
    render(emu.get(), 1000);
    EXPECT_EQ(vgm->current_dac_level(), 30);
}

TEST(VgmStreamEnd, FillPastEndKeepsVoicesTicking)
{
    for (bool fill : {false, true}) {
        SCOPED_TRACE(fill);
        VgmWriter w;
        w.data_block(ramp(505)).voice_start(0, 0).ticks(10).end();
        EmuPtr emu = psg_only(w);
        emu->set_fill_past_end_with_pcm(fill);
        Vgm_Emu* vgm = as_vgm(emu);
        vgm->run_commands(500);
        EXPECT_EQ(vgm->pcm_voice_active(0), true);
        if (fill) {
            // 10 ticks of the stream, then one per stream sample up to the end of the frame: the voice
            // does not pause for the rest of the frame in which the data ran out.
            EXPECT_EQ(vgm->current_dac_level(), 499 % 251);
            vgm->run_commands(5);
            EXPECT_FALSE(vgm->pcm_voice_active(0));
        } else {
            EXPECT_EQ(vgm->current_dac_level(), 9);
            vgm->run_commands(500);
            EXPECT_EQ(vgm->current_dac_level(), 9);
            EXPECT_EQ(vgm->pcm_voice_active(0), true);
        }
    }
}

// Where a voice stands for commands appended now: after every command already appended has run, those
// not yet run taking effect at once.
TEST(VgmStreamEnd, VoicePositionCountsTheCommandsNotYetRun)
{
    const auto append = [](Music_Emu* emu, const VgmWriter& w) {
        Bytes chunk = w.commands();
        Mem_File_Reader in(chunk.data(), (long)chunk.size());
        ASSERT_EQ(emu->append(in), nullptr);
    };
    VgmWriter w;
    w.data_block(ramp(1000)).voice_start(0, 0).end();
    EmuPtr emu = psg_only(w);
    emu->set_fill_past_end_with_pcm(true);
    Vgm_Emu* vgm = as_vgm(emu);
    EXPECT_EQ(vgm->pcm_voice_next(0), 0) << "the start is still to run";
    vgm->run_commands(300);
    EXPECT_EQ(vgm->pcm_voice_next(0), 300);
    EXPECT_EQ(vgm->pcm_voice_next(1), -1);
    EXPECT_EQ(vgm->pcm_voice_next(4), -1);

    VgmWriter start;
    start.psg(0x9F).wait(100).voice_start(1, 50).ticks(20);
    append(emu.get(), start);
    EXPECT_EQ(vgm->pcm_voice_next(1), 50) << "waits and ticks not yet run are dropped by the next append";
    EXPECT_EQ(vgm->pcm_voice_next(0), 300);

    VgmWriter replace;
    replace.data_block(ramp(400)).voice_start(0, 0);
    append(emu.get(), replace);
    EXPECT_EQ(vgm->pcm_voice_next(0), 0) << "the new bank, from its start";
    EXPECT_EQ(vgm->pcm_voice_next(1), -1) << "a data block stops the voices";

    vgm->run_commands(100);
    EXPECT_EQ(vgm->pcm_voice_next(0), 100);
    EXPECT_EQ(vgm->current_dac_level(), 99);

    VgmWriter beyond;
    beyond.voice_start(0, 400);
    append(emu.get(), beyond);
    EXPECT_EQ(vgm->pcm_voice_next(0), -1) << "a start past the bank stops the voice";
    VgmWriter again;
    again.voice_start(0, 7).voice_stop(0);
    append(emu.get(), again);
    EXPECT_EQ(vgm->pcm_voice_next(0), -1);

    VgmWriter cut;
    cut.voice_start(0, 9);
    Bytes chunk = cut.commands();
    chunk.pop_back(); // its offset runs past the data: the command never runs
    Mem_File_Reader in(chunk.data(), (long)chunk.size());
    ASSERT_EQ(emu->append(in), nullptr);
    EXPECT_EQ(vgm->pcm_voice_next(0), -1);
}

TEST(VgmStreamEnd, LoopRepeatsAfterTheIntro)
{
    VgmWriter w;
    w.dac(10).wait(1000).loop_mark().dac(200).wait(500).dac(50).wait(500).end();
    EmuPtr emu = psg_only(w);
    Vgm_Emu* vgm = as_vgm(emu);
    std::vector<int> levels;
    for (int i = 0; i < 40; i++) {
        vgm->run_commands(250);
        levels.push_back(vgm->current_dac_level());
    }
    std::vector<int> expected = {10, 10, 10, 10};
    while (expected.size() < levels.size()) {
        for (int level : {200, 200, 50, 50})
            expected.push_back(level);
    }
    EXPECT_EQ(levels, expected);
}

TEST(VgmStreamEnd, WithoutLoopTheDataEnds)
{
    VgmWriter w;
    w.dac(10).wait(100).dac(20).end().dac(30).wait(100);
    EmuPtr emu = psg_only(w);
    Vgm_Emu* vgm = as_vgm(emu);
    vgm->run_commands(1000);
    vgm->run_commands(1000);
    EXPECT_EQ(vgm->current_dac_level(), 20);
}

TEST(VgmStreamEnd, LoopPointAtOrBeyondTheEndEndsTheData)
{
    VgmWriter w;
    w.dac(10).wait(100).dac(20).end().dac(30).wait(100);
    Bytes file = w.file();
    const uint32_t to_end = (uint32_t)(file.size() - 0x1C);
    for (uint32_t field : {to_end, to_end + 1, 0x10000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(field);
        put_le32(file, 0x1C, field);
        EmuPtr emu = psg_only(w);
        ASSERT_EQ(cme_load_data(emu.get(), file.data(), (long)file.size()), nullptr);
        ASSERT_EQ(cme_start_track(emu.get(), 0), nullptr);
        Vgm_Emu* vgm = as_vgm(emu);
        vgm->run_commands(1000);
        vgm->run_commands(1000);
        EXPECT_EQ(vgm->current_dac_level(), 20);
    }
}

TEST(VgmStreamEnd, LoopWithoutTimeEndsTheTrack)
{
    struct Case {
        const char* what;
        Bytes body;
        uint32_t loop_offset; // file offset of the loop point
    };
    const Case cases[] = {
        {"loop mark and 0x66", {0x66}, 0x80},
        {"loop over writes only", {0x50, 0x9F, 0x52, 0x2A, 0x10, 0x66}, 0x80},
        {"loop onto itself after an intro", {0x62, 0x66}, 0x81},
        {"zero-length waits", {0x61, 0x00, 0x00, 0x96, 0, 0, 0, 0, 0x66}, 0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VgmWriter w;
        w.ym2612_clock = 7680000;
        w.raw(c.body);
        Bytes file = w.file();
        put_le32(file, 0x1C, c.loop_offset - 0x1C);
        EmuPtr emu = open_vgm(file);
        render(emu.get(), 44100);
        EXPECT_TRUE(cme_track_ended(emu.get()));
        EXPECT_NE(cme_warning(emu.get()), nullptr);
    }
}

TEST(VgmStreamEnd, UnknownCommandsWarnAndTakeNoTime)
{
    VgmWriter w;
    w.raw(Bytes(100, 0x00)).raw({0x30, 1, 0xB5, 1, 2, 0xC0, 1, 2, 3, 0x55, 1, 2}).dac(99).end();
    EmuPtr emu = psg_only(w);
    Vgm_Emu* vgm = as_vgm(emu);
    vgm->run_commands(10);
    EXPECT_STREQ(cme_warning(emu.get()), "Unknown stream event");
    EXPECT_EQ(vgm->current_dac_level(), 99);
    EXPECT_EQ(vgm->stream_time(), 0);
}

TEST(VgmStreamEnd, SecondChipCommandsAreSkippedWithoutWarning)
{
    // 0x54 to 0x5F write to chips this engine does not have: two operands, quietly skipped.
    VgmWriter w;
    for (int cmd = 0x54; cmd <= 0x5F; cmd++)
        w.raw({(uint8_t)cmd, 0x2A, 0x66});
    w.dac(42).end();
    EmuPtr emu = psg_only(w);
    Vgm_Emu* vgm = as_vgm(emu);
    vgm->run_commands(10);
    EXPECT_EQ(cme_warning(emu.get()), nullptr);
    EXPECT_EQ(vgm->current_dac_level(), 42);
    EXPECT_EQ(vgm->stream_time(), 0);
}

TEST(VgmStreamEnd, CommandsCutByTheEndAreNotExecuted)
{
    // Each stream ends inside a command's operands: nothing of it may be read or executed.
    const Bytes tails[] = {{0x52, 0x2A}, {0x61, 0x10}, {0x67, 0x66, 0x00, 0x10, 0, 0, 0, 1, 2}, {0x96, 1, 0},
        {0x97, 0xFE, 5, 0, 0, 0, 1, 2}, {0xE0, 0, 0}, {0xD0, 1}, {0xF0}, {0xA0, 7}, {0x4F}, {0xC0, 1}};
    for (const Bytes& tail : tails) {
        SCOPED_TRACE(tail[0]);
        VgmWriter w;
        w.dac(5).raw(tail);
        EmuPtr emu = psg_only(w);
        Vgm_Emu* vgm = as_vgm(emu);
        vgm->run_commands(100);
        vgm->run_commands(100);
        EXPECT_EQ(vgm->current_dac_level(), 5);
        EXPECT_EQ(vgm->data_bank().size(), 0u);
    }
}

TEST(VgmTimeBase, FrameOfAThousandPairs)
{
    VgmWriter w;
    w.ym2612_clock = 7680000;
    w.wait(100000).end();
    EmuPtr emu = open_vgm(w.file());
    Vgm_Emu* vgm = as_vgm(emu);
    EXPECT_EQ(vgm->fm_time_step(), 6146);
    EXPECT_EQ(vgm->to_fm_time(667) - vgm->to_fm_time(0), 1000);
    EXPECT_NEAR(vgm->to_band_time(44100), 3579545, 8); // one second of PSG clocks
}

// The FM frame seen from inside: how far it runs the stream and what it carries over.
struct FrameProbe : Vgm_Emu {
    using Vgm_Emu_Impl::play_frame;
    int64_t carry() const { return fm_time_carry; }
};

TEST(VgmTimeBase, FmFrameRunsTheStreamUpToItsLastPair)
{
    VgmWriter w;
    w.ym2612_clock = 7680000;
    w.dac(1).wait(666).dac(2).wait(1).dac(3).wait(1000).end();
    Bytes file = w.file();
    std::unique_ptr<FrameProbe> emu(new FrameProbe);
    ASSERT_EQ(emu->set_sample_rate(44100), nullptr);
    ASSERT_EQ(emu->load_mem(file.data(), (long)file.size()), nullptr);
    emu->ignore_silence(true); // no frames played ahead at the start
    ASSERT_EQ(emu->start_track(0), nullptr);
    ASSERT_EQ(emu->fm_time_step(), 6146);
    ASSERT_EQ(emu->carry(), 0);
    std::vector<short> buf(2 * 1001 + 2);
    // 2,000 FM samples: stream time 667 is the first whose FM time reaches 1,000 pairs.
    EXPECT_EQ(emu->play_frame(emu->to_band_time(667), 2000, buf.data()), 2000);
    EXPECT_EQ(emu->current_dac_level(), 2);
    EXPECT_EQ(emu->stream_time(), 0);
    EXPECT_EQ(emu->carry(), 3382);
}

TEST(VgmTimeBase, ChipWritesStayInsideTheirFrame)
{
    // An FM frame's stream time can end a clock or two past the PSG frame: writes at every
    // stream sample, at PSG clocks and tempos whose roundings differ, must all land inside it.
    for (uint32_t psg_clock : {4000000u, 3546893u, 1789772u}) {
        for (double tempo : {0.7, 1.0, 1.3}) {
            SCOPED_TRACE(testing::Message() << psg_clock << " Hz at tempo " << tempo);
            VgmWriter w;
            w.sn76489_clock = psg_clock;
            w.ym2612_clock = 7670453;
            w.dac_gate(true);
            for (int i = 0; i < 8000; i++) {
                w.psg(0x90 | (i & 15)).ay(8, i & 15).dac(i & 255);
                w.raw({0x70});
            }
            w.end();
            EmuPtr emu = open_vgm(w.file());
            cme_set_tempo(emu.get(), tempo);
            ASSERT_EQ(cme_start_track(emu.get(), 0), nullptr);
            EXPECT_GT(rms(render(emu.get(), 4000)), 100.0);
        }
    }
}

TEST(VgmTimeBase, TempoScalesTheStream)
{
    VgmWriter w;
    w.ym2612_clock = 7680000;
    w.dac_gate(true);
    for (int i = 0; i < 40; i++)
        w.dac(0).wait(50).dac(255).wait(50);
    w.end();
    EmuPtr emu = open_vgm(w.file());
    cme_set_tempo(emu.get(), 2.0);
    EXPECT_EQ(as_vgm(emu)->stream_sample_rate(), 88200);
    cme_start_track(emu.get(), 0);
    std::vector<int16_t> out = render(emu.get(), 4410);
    // 4,000 stream samples at double speed: the square wave lasts 2,000 output frames, then
    // only the decay of its last step is left.
    EXPECT_GT(rms(out, 0, 3600), 3000.0);
    EXPECT_LT(rms(out, 5000), 0.1 * rms(out, 0, 3600));
}

} // namespace
