/*
 * Runs Classic_Emu through a small subclass that draws two square waves and records what the base
 * class asks of it. play() calls run_clocks for a frame whenever it needs more samples, and
 * set_voice tells the subclass where each voice has to draw. The tests check frame length, muting,
 * equalizer and the routing into an Effects_Buffer. The rest covers the padded image of Rom_Data_
 * and a class that inherits from both Classic_Emu and Dual_Resampler.
 */
#include "emu/Classic_Emu.h"
#include "emu/Dual_Resampler.h"
#include "emu/Effects_Buffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const long kRate = 44100;
const long kClock = 3579545;
const cme_type_t_ kTestType = {"Test", 1, nullptr, nullptr, "TST", 0};

// Two square-wave voices; each draws into the center buffer it was given.
class Test_Classic : public Classic_Emu {
public:
    // Brings the emulator to a playing state in order: type, optional buffer, sample rate, file,
    // track. Without an attached buffer the emulator supplies its own, which the equalizer test
    // expects to be a Stereo_Buffer.
    explicit Test_Classic(Multi_Buffer* attached = nullptr)
    {
        set_type(&kTestType);
        if (attached) {
            set_effects_buffer(attached);
            set_buffer(attached);
        }
        for (Band_Synth<12, 1>& synth : synths)
            synth.volume(0.1);
        EXPECT_EQ(set_sample_rate(kRate), nullptr);
        ignore_silence(true);
        // One byte is enough, because load_mem_ ignores the data.
        static const unsigned char file[1] = {0};
        EXPECT_EQ(load_mem(file, 1), nullptr);
        EXPECT_EQ(start_track(0), nullptr);
    }

    // Where each voice draws, as last given by set_voice; null means the voice is muted.
    Band_Buffer* outputs[2] = {nullptr, nullptr};
    Band_Synth<12, 1> synths[2];
    // Current level of each voice, 0 or 1. It outlives the frame, so the next step always goes the
    // other way.
    int amps[2] = {0, 0};
    int route_calls = 0;
    std::vector<int> frame_clocks;
    std::vector<int> frame_msec;
    double last_treble = 0;

protected:
    vorple_err_t load_mem_(unsigned char const*, long) override
    {
        set_voice_count(2);
        return setup_buffer(kClock);
    }
    vorple_err_t track_info_(track_info_t*, int) const override { return nullptr; }
    void set_tempo_(double) override {}
    void set_voice(int index, Band_Buffer* center, Band_Buffer*, Band_Buffer*) override
    {
        outputs[index] = center;
        // Counts single voices, so routing both once adds 2.
        ++route_calls;
    }
    void update_eq(const band_eq_t& eq) override { last_treble = eq.treble; }
    // Leaves clocks unchanged, which reports the whole frame as run.
    vorple_err_t run_clocks(int& clocks, int msec) override
    {
        frame_clocks.push_back(clocks);
        frame_msec.push_back(msec);
        for (int v = 0; v < 2; ++v) {
            if (!outputs[v])
                continue;
            // Voice 0 at about 440 Hz, voice 1 an octave higher.
            int period = kClock / 880 / (v + 1);
            // period is half a wave: 3,579,545 / 880 = 4,067 clocks between steps for voice 0 and
            // 2,033 for voice 1. Times start again with each frame.
            for (int t = period; t < clocks; t += period) {
                int delta = amps[v] ? -1 : 1;
                amps[v] += delta;
                synths[v].offset(t, delta, outputs[v]);
            }
            outputs[v]->set_modified();
        }
        return nullptr;
    }
};

long loudness(const std::vector<short>& out)
{
    long peak = 0;
    for (short s : out)
        peak = std::max(peak, (long)std::abs(s));
    return peak;
}

TEST(ClassicEmu, FramesRunOneBufferLengthOfClocks)
{
    Test_Classic emu;
    std::vector<short> out(10000);
    ASSERT_EQ(emu.play((long)out.size(), out.data()), nullptr);
    ASSERT_FALSE(emu.frame_clocks.empty());
    EXPECT_EQ(emu.frame_msec.front(), 50);
    // 50 * 3,579,545 / 1,000 = 178,977 clocks, rounded down.
    EXPECT_EQ(emu.frame_clocks.front(), 50 * kClock / 1000);
    // 10,000 samples are 5,000 pairs: two frames of 50 ms (2,205 pairs each) and part of a third.
    EXPECT_EQ(emu.frame_clocks.size(), 3u);
    EXPECT_GT(loudness(out), 3000);
}

TEST(ClassicEmu, MutedVoicesAreRoutedNowhere)
{
    Test_Classic emu;
    std::vector<short> out(8820);
    // The argument is a bit mask, so 3 mutes voices 0 and 1. The routing changes at once, before
    // anything is played.
    emu.mute_voices(3);
    EXPECT_EQ(emu.outputs[0], nullptr);
    EXPECT_EQ(emu.outputs[1], nullptr);
    ASSERT_EQ(emu.play((long)out.size(), out.data()), nullptr);
    // The second call overwrites the first, so the peak is taken from settled output only.
    ASSERT_EQ(emu.play((long)out.size(), out.data()), nullptr);
    EXPECT_EQ(loudness(out), 0);

    emu.mute_voice(1, false);
    EXPECT_EQ(emu.outputs[0], nullptr);
    EXPECT_NE(emu.outputs[1], nullptr);
    ASSERT_EQ(emu.play((long)out.size(), out.data()), nullptr);
    ASSERT_EQ(emu.play((long)out.size(), out.data()), nullptr);
    EXPECT_GT(loudness(out), 3000);
}

TEST(ClassicEmu, EqualizerReachesChipsAndBuffer)
{
    Test_Classic emu;
    cme_equalizer_t eq = emu.equalizer();
    eq.treble = -14.0;
    // The treble arrives unchanged, but the buffers keep the bass as a whole number, cut down to
    // 80.
    eq.bass = 80.9;
    emu.set_equalizer(eq);
    EXPECT_EQ(emu.last_treble, -14.0);
    Stereo_Buffer* buffer = dynamic_cast<Stereo_Buffer*>(emu.buffer());
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->center()->bass_freq(), 80);
    EXPECT_EQ(buffer->left()->bass_freq(), 80);
}

TEST(ClassicEmu, ChangedEffectsChannelsAreRoutedBeforeTheNextFrame)
{
    Effects_Buffer* effects = new Effects_Buffer(false);
    Test_Classic emu(effects);
    std::vector<short> out(4410);
    ASSERT_EQ(emu.play((long)out.size(), out.data()), nullptr);
    EXPECT_EQ(emu.outputs[0], effects->buffer(0));
    EXPECT_EQ(emu.outputs[1], effects->buffer(0));

    effects->set_depth(1.0);
    // Both counts are taken after set_depth, so the checks below see only what play itself causes.
    int routed = emu.route_calls;
    size_t frames = emu.frame_clocks.size();
    // Everything of the current frame is read out before the voices move.
    ASSERT_EQ(emu.play((long)out.size(), out.data()), nullptr);
    ASSERT_EQ(emu.play((long)out.size(), out.data()), nullptr);
    EXPECT_GT(emu.frame_clocks.size(), frames);
    // Two calls of play run, yet each voice is routed once: a change must not cause routing in
    // every later frame.
    EXPECT_EQ(emu.route_calls, routed + 2);
    // Type 0: voice 0 takes triple 0, voice 1 triple 1.
    EXPECT_EQ(emu.outputs[0], effects->buffer(0));
    EXPECT_EQ(emu.outputs[1], effects->buffer(1));
    EXPECT_GT(loudness(out), 1000);
}

TEST(ClassicEmu, VoiceTypesChooseTheChannel)
{
    Effects_Buffer* effects = new Effects_Buffer(false);
    Test_Classic emu(effects);
    effects->set_depth(0.5);
    static const int types[2] = {0x200, 0x101};
    emu.set_voice_types(types);
    // Mutes nothing, but routes the voices again, so the new types show without playing.
    emu.mute_voices(0);
    EXPECT_EQ(emu.outputs[0], effects->buffer(2));
    EXPECT_EQ(emu.outputs[1], effects->buffer(1));
}

} // namespace
namespace {

TEST(RomData, ImageIsPaddedAndTheHeaderSplitOff)
{
    unsigned char file[20];
    for (int i = 0; i < 20; ++i)
        file[i] = (unsigned char)(i + 1);
    Mem_File_Reader in(file, sizeof file);
    Rom_Data_ rom;
    unsigned char header[4] = {};
    // Arguments after the reader: header size, header target, fill byte and padding. Of the 20
    // bytes 4 go to the header, and the other 16 get 8 fill bytes on either side.
    ASSERT_EQ(rom.load_rom_data_(in, 4, header, 0xEE, 8), nullptr);
    EXPECT_EQ(header[0], 1);
    EXPECT_EQ(header[3], 4);
    EXPECT_EQ(rom.file_size(), 16);
    ASSERT_EQ(rom.image_size(), 8 + 16 + 8);
    EXPECT_EQ(rom.begin()[0], 0xEE);
    EXPECT_EQ(rom.begin()[7], 0xEE);
    EXPECT_EQ(rom.begin()[8], 5); // the first byte behind the header
    EXPECT_EQ(rom.begin()[23], 20);
    EXPECT_EQ(rom.begin()[24], 0xEE);

    ASSERT_EQ(rom.set_addr_(0x100, 0x10), nullptr);
    EXPECT_EQ(rom.size(), 0x110);
    // The size 0x110 needs nine bits, so the mask is 0x1FF.
    EXPECT_EQ(rom.mask_addr(), 0x1FF);
    EXPECT_EQ(rom.rom_addr(), 0x100 - 0x10 - 8);
    // With rom_addr at 232 this is 272 - 232 + 8 = 48 bytes, up from 32.
    EXPECT_EQ(rom.image_size(), 0x110 - rom.rom_addr() + 8);
}

TEST(RomData, FilesNoLongerThanTheirHeaderAreRefused)
{
    unsigned char file[4] = {1, 2, 3, 4};
    Mem_File_Reader in(file, sizeof file);
    Rom_Data_ rom;
    unsigned char header[4];
    // Four bytes are all header and leave no data, so an equal length is refused too, and the
    // image stays empty.
    EXPECT_STREQ(rom.load_rom_data_(in, 4, header, 0, 8), "Wrong file type for this emulator");
    EXPECT_EQ(rom.image_size(), 0);
}

// An emulator that plays through both the frame loop and the resampler must still compile
// with the engine's sample type named plainly.
class Both : public Classic_Emu, public Dual_Resampler {
protected:
    vorple_err_t track_info_(track_info_t*, int) const override { return nullptr; }
    void set_tempo_(double) override {}
    void set_voice(int, Band_Buffer*, Band_Buffer*, Band_Buffer*) override {}
    void update_eq(const band_eq_t&) override {}
    vorple_err_t run_clocks(int& clocks, int) override { return clocks ? nullptr : "no time"; }
    int play_frame(int, int sample_count, sample_t* buf) override
    {
        for (int i = 0; i < sample_count; ++i)
            buf[i] = 0;
        // Reports the full count, as the whole buffer was filled with silence.
        return sample_count;
    }
};

TEST(ClassicEmu, CombinesWithTheResampler)
{
    // Creating the object proves that no pure virtual method of either base is left open.
    Both both;
    EXPECT_EQ(both.set_sample_rate(44100), nullptr);
}

} // namespace
