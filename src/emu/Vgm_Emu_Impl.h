// Reads the commands of a VGM stream frame by frame and sends each register write to its chip
// at the right moment; drives the YM2612 DAC from stream levels or from a four-voice 8-bit
// PCM mixer that plays out of a data bank. The file handling lives in Vgm_Emu.
#ifndef VGM_EMU_IMPL_H
#define VGM_EMU_IMPL_H

#include "emu/Ay_Apu.h"
#include "emu/Band_Buffer.h"
#include "emu/Classic_Emu.h"
#include "emu/Dual_Resampler.h"
#include "emu/Sms_Apu.h"
#include "emu/Ym2413_Emu.h"
#include "emu/Ym2612_Emu.h"

#include <climits>
#include <cstdint>

// An FM chip and where it stands in the current frame.
template <class Emu>
class Ym_Emu {
public:
    Emu emu;

    bool enabled() const { return last_time != -1; }
    void enable(bool on) { last_time = on ? 0 : -1; }
    void begin_frame(short* buf)
    {
        assert(enabled());
        out = buf;
        last_time = 0;
    }
    // Renders the chip up to FM sample time; false when the chip is disabled, so that the
    // caller drops its write.
    bool run_until(int time)
    {
        int n = time - last_time;
        if (n <= 0)
            return true;
        if (last_time < 0)
            return false;
        last_time = time;
        emu.run(n, out);
        out += 2 * n;
        return true;
    }

private:
    int last_time = -1; // FM samples rendered in this frame; -1: disabled
    short* out = nullptr;
};

class Vgm_Emu_Impl : public Classic_Emu, public Dual_Resampler {
public:
    enum { pcm_voice_count = 4 };
    typedef Music_Emu::sample_t sample_t;

    Vgm_Emu_Impl();
    ~Vgm_Emu_Impl() override;

    // Register 0x2B writes are ignored while set: the PCM then has an output of its own and
    // FM channel 6 keeps playing. Takes effect at the next 0x2B write.
    void set_pcm_discrete(bool on) { pcm_discrete = on; }
    bool pcm_is_discrete() const { return pcm_discrete; }
    // YM2413 built-in instrument set: 0 standard, 1 OPLL-X, 2 OPLL-B.
    void set_opll_patchset(int set) { ym2413.emu.reset_patch(set); }
    // Output pairs per frame; 0 restores the buffer's length. Appended commands are read at the
    // start of a frame, so frames no longer than what the caller renders at a time make them heard
    // in its next render instead of up to a buffer length later.
    virtual void set_frame_pairs(int pairs) { (void)pairs; }

    // Runs the stream up to stream time end_time of the current frame; returns the frame's
    // length in PSG clocks.
    int run_commands(int end_time);
    // One step of the PCM mixer: the four voices summed around 128, clamped to 0..255.
    int pcm_read();
    // One DAC level at stream time.
    void write_pcm(int time, int level);

    int to_band_time(int t) const { return (int)(((int64_t)t * band_step) >> 12); }
    int to_fm_time(int t) const { return (int)((fm_time_carry + (int64_t)t * fm_step) >> 12); }

    // The FM-rate scan of streams older than 1.10, where one clock field serves both FM chips.
    void update_fm_rates(long* ym2413_clock, long* ym2612_clock) const;

    // Length of a command without handler, command byte included.
    static int command_len(int command);

    // Read-only views for tests and tools.
    int current_dac_level() const { return dac_level; }
    int stream_time() const { return vgm_time; }
    long stream_pos_offset() const { return (long)stream_pos; }
    const vorple_vector<unsigned char>& data_bank() const { return pcm_bank; }
    bool pcm_voice_active(int i) const { return voice_pos[i] != kStopped; }
    // The bank offset voice i reads next when commands appended from now on start to run (after every
    // command already appended); -1 when it is stopped then. An unfinished tick run is not counted.
    long pcm_voice_next(int i) const;

protected:
    int play_frame(int band_end_time, int sample_count, sample_t* buf) override;

    // Puts the interpreter at its first command with the DAC open and every voice stopped.
    void reset_interpreter(size_t first_command);
    void stop_pcm_voices();

    // Stream positions are offsets into Cme_File's file data, which may move on an append.
    int64_t fm_time_carry = 0; // 1/4096 FM samples carried into the next frame
    int fm_step = 0; // FM samples per stream sample x 4096
    int band_step = 0; // PSG clocks per stream sample x 4096
    size_t stream_start = 0;
    size_t loop_point = 0;
    size_t stream_end = 0;
    int vgm_time = 0; // stream samples from the start of the frame
    size_t stream_pos = 0;

    vorple_vector<unsigned char> pcm_bank; // unsigned 8-bit, 128 is silence
    // Voice positions are indexes into pcm_bank; kStopped marks a stopped voice.
    static constexpr uint32_t kStopped = 0xFFFFFFFFu;
    uint32_t voice_pos[pcm_voice_count];
    uint8_t voice_shift[pcm_voice_count];
    uint16_t voice_length[pcm_voice_count];
    uint32_t voice_start[pcm_voice_count];
    uint32_t voice_end[pcm_voice_count]; // where the voice stops: its length or the bank's end
    bool pcm_discrete = false;
    int dac_level = 0; // 0..255, or -1 while the gate is closed
    int dac_gate = 0; // 0 open, -1 closed

    Ym_Emu<Ym2612_Emu> ym2612;
    Ym_Emu<Ym2413_Emu> ym2413;
    Band_Buffer band_buf; // PSG, AY and DAC while an FM chip plays; clocked at the PSG clock
    Sms_Apu psg;
    Ay_Apu ay;
    Band_Synth<band_med_quality, 1> dac_synth;

    // An unfinished 0x96 tick run or 0x97 byte block.
    bool run_has_bytes = false;
    size_t run_bytes = 0;
    int run_total = 0;
    int run_done = 0;

    // A loop pass that adds no time would spin for ever: the stream ends there instead.
    bool loop_stalled = false;

    // Commands before this offset are the unplayed rest of a chunk that a later append
    // overtook: they take effect at once, their waits and PCM ticks dropped; 0 = none.
    size_t flush_end = 0;

private:
    void update_voice_end(int i);
    void tick(int t) { write_pcm(t, pcm_read()); }
    // PSG clock time of a chip write at stream time t. An FM frame's stream time can end a
    // clock or two after the PSG frame it is played with; writes there land at that frame's end.
    int chip_time(int t) const
    {
        int time = to_band_time(t);
        return time < band_limit ? time : band_limit;
    }

    int band_limit = INT_MAX; // end of the PSG frame that an FM frame is played with
    uint32_t frame_count = 0; // run_commands calls, to tell loop passes apart
    uint32_t loop_jump_frame = 0;
    int loop_jump_time = -1; // stream time of the last jump to the loop point; -1: none yet
};

#endif
