// Turns a loaded file into sound: output rate, equalizer, mute mask and tempo; starting,
// playing, skipping and fading a track; ending it after a long silence.
#ifndef MUSIC_EMU_H
#define MUSIC_EMU_H

#include "emu/Cme_File.h"

#include <cstdint>

class Multi_Buffer;

class Music_Emu : public Cme_File {
public:
    // One interleaved stereo frame is two samples; every count here is in samples.
    typedef short sample_t;

    Music_Emu();
    ~Music_Emu() override;

    // Fixes the output rate; may be called once.
    vorple_err_t set_sample_rate(long rate);
    long sample_rate() const { return sample_rate_; }

    vorple_err_t start_track(int track);
    // Writes count samples (an even number) to out; never fails.
    vorple_err_t play(long count, sample_t* out);
    vorple_err_t skip(long count);
    vorple_err_t seek(long msec);
    long tell() const;
    // Fades out over length_msec from start_msec; a length too short to fade is refused and
    // leaves the fade as it was.
    vorple_err_t set_fade(long start_msec, long length_msec);

    int current_track() const { return current_track_; }
    bool track_ended() const { return track_ended_; }

    using Cme_File::track_info;
    vorple_err_t track_info(track_info_t* out) const { return track_info(out, current_track_); }

    int voice_count() const { return voice_count_; }
    const char* const* voice_names() const { return voice_names_; }
    void mute_voice(int index, bool mute);
    void mute_voices(int mask);
    int mute_mask() const { return mute_mask_; }

    void set_tempo(double tempo);
    double tempo() const { return tempo_; }
    double gain() const { return gain_; }

    const cme_equalizer_t& equalizer() const { return equalizer_; }
    void set_equalizer(const cme_equalizer_t& eq);
    void enable_accuracy(bool enabled);

    void ignore_silence(bool ignore) { silence_ignored_ = ignore; }
    void set_silence_lookahead(int factor) { silence_lookahead_ = factor; }
    void set_fill_past_end_with_pcm(bool fill) { fill_past_end_with_pcm = fill; }

    // The output buffer made for this emulator by the C interface; owned from then on.
    Multi_Buffer* effects_buffer() const { return effects_buffer_; }
    void set_effects_buffer(Multi_Buffer* buffer) { effects_buffer_ = buffer; }
    virtual void set_buffer(Multi_Buffer*) {}

    void unload() override;

    static constexpr long lookahead_size = 2048; // samples
    static constexpr int silence_seconds = 6; // silence that ends a track
    static constexpr int initial_silence_seconds = 2; // leading silence that start_track skips

protected:
    void set_voice_count(int n) { voice_count_ = n; }
    void set_voice_names(const char* const* names) { voice_names_ = names; }
    void remute_voices() { mute_voices(mute_mask_); }
    long msec_to_samples(long msec) const;

    void pre_load() override;
    void post_load_() override;

    virtual vorple_err_t set_sample_rate_(long rate) = 0;
    virtual void set_equalizer_(const cme_equalizer_t&) {}
    virtual void enable_accuracy_(bool) {}
    virtual void mute_voices_(int mask) = 0;
    virtual void set_tempo_(double tempo) = 0;
    virtual vorple_err_t start_track_(int track) = 0;
    virtual vorple_err_t play_(long count, sample_t* out) = 0;
    virtual vorple_err_t skip_(long count);

    // Read by the command interpreter once the stream data is exhausted.
    bool fill_past_end_with_pcm = false;

private:
    void clear_track_vars();
    void end_track_if_error(vorple_err_t err);
    void emu_play(long count, sample_t* out);
    void fill_buf();
    void handle_fade(long count, sample_t* out);

    cme_equalizer_t equalizer_;
    int initial_silence_limit = initial_silence_seconds;
    const char* const* voice_names_;
    int voice_count_ = 0;
    int mute_mask_ = 0;
    double tempo_ = 1.0;
    double gain_ = 1.0;
    long sample_rate_ = 0;
    int current_track_ = -1;

    // 64-bit sample counters: a track may play for days without wrapping.
    int64_t out_time_ = 0; // samples delivered to the caller since the track started
    int64_t emu_time_ = 0; // samples the emulator has produced or skipped
    bool emu_ended_ = true;
    bool track_ended_ = true;
    int64_t fade_begin_; // out_time from which the fade applies
    int64_t fade_step_ = 1; // fade blocks per halving of the gain
    int silence_lookahead_ = 3;
    bool silence_ignored_ = false;
    int64_t last_sound_time_ = 0; // emu_time of the latest sample that was not silent
    int64_t pending_silence_ = 0; // silent samples owed before any buffered audio
    int64_t buf_remain_ = 0; // look-ahead samples not yet delivered
    vorple_vector<sample_t> lookahead_buf;
    Multi_Buffer* effects_buffer_ = nullptr;
};

// Base of file types that only report track information.
class Cme_Info_ : public Music_Emu {
protected:
    void pre_load() override;
    void post_load_() override;
    vorple_err_t set_sample_rate_(long) override { return nullptr; }
    void mute_voices_(int) override {}
    void set_tempo_(double) override {}
    vorple_err_t start_track_(int) override;
    vorple_err_t play_(long, sample_t*) override;
};

#endif
