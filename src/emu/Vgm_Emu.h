// The engine's VGM emulator: checks and reads a VGM header, picks the FM chip and the rates,
// reports track length and GD3 texts, starts the track, takes stream bytes appended while it
// plays, and routes, mutes and equalizes its voices.
#ifndef VGM_EMU_H
#define VGM_EMU_H

#include "emu/Vgm_Emu_Impl.h"

class Vgm_Emu : public Vgm_Emu_Impl {
public:
    Vgm_Emu();
    ~Vgm_Emu() override;

    // The GD3 tag's string data and its size, or null when the file has no intact tag.
    const unsigned char* gd3_data(int* size) const;
    // The file's first byte; null until a file is loaded.
    const unsigned char* header() const;

    bool uses_fm() const { return has_fm; }
    long stream_sample_rate() const { return stream_rate; }
    int band_time_step() const { return band_step; }
    int fm_time_step() const { return fm_step; }
    long psg_clock_rate() const { return psg_clock; }

    // Voice type codes handed to the output buffer: the squares apart, noise in the middle.
    static const int voice_types_[8];

    void unload() override;
    void set_frame_pairs(int pairs) override;

protected:
    vorple_err_t load_mem_(unsigned char const* data, long size) override;
    vorple_err_t append_mem_(unsigned char const* data, long size) override;
    vorple_err_t track_info_(track_info_t* out, int track) const override;
    vorple_err_t set_sample_rate_(long rate) override;
    void mute_voices_(int mask) override;
    void set_tempo_(double tempo) override;
    vorple_err_t start_track_(int track) override;
    vorple_err_t play_(long count, sample_t* out) override;
    void set_voice(int index, Band_Buffer* center, Band_Buffer* left, Band_Buffer* right) override;
    void update_eq(const band_eq_t& eq) override;
    vorple_err_t run_clocks(int& duration, int msec) override;

private:
    vorple_err_t setup_fm();
    void apply_frame_pairs();

    double fm_sample_rate = 0; // 1.5 x the output rate
    long psg_clock = 0; // Hz; 0 until a file is loaded
    long stream_rate = 0; // stream samples per second
    bool has_fm = false;
    size_t loaded_size = 0; // bytes of the loaded file, without appended chunks
    int frame_pairs = 0; // asked for by set_frame_pairs; 0: the band buffer's length
};

#endif
