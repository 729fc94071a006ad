// Base of emulators whose chips draw band-limited steps: routes each voice to a channel of
// the output buffer, passes the equalizer on, applies the mute mask and renders by frames.
#ifndef CLASSIC_EMU_H
#define CLASSIC_EMU_H

#include "emu/Band_Buffer.h"
#include "emu/Multi_Buffer.h"
#include "emu/Music_Emu.h"

class Classic_Emu : public Music_Emu {
public:
    Classic_Emu() = default;
    ~Classic_Emu() override;

    // Attaches the output buffer; once, before the sample rate is set.
    void set_buffer(Multi_Buffer* new_buf) override;
    Multi_Buffer* buffer() const { return buf; }
    // A type tag per voice, handed to the buffer when voices are routed; null: 0 for all.
    void set_voice_types(const int* types) { voice_types = types; }

    static constexpr int buffer_length_ms = 50;

protected:
    // Called by the file type once a file is loaded and its voice count set.
    vorple_err_t setup_buffer(long clock_rate);
    long clock_rate() const { return clock_rate_hz; }
    void change_clock_rate(long rate);

    // Connects voice index to these buffers; three nulls silence it.
    virtual void set_voice(int index, Band_Buffer* center, Band_Buffer* left, Band_Buffer* right) = 0;
    // Applies a treble filter to every synth of the chips.
    virtual void update_eq(const band_eq_t& eq) = 0;
    // Runs the chips for a frame of msec milliseconds (clocks ticks on entry); returns in
    // clocks the clock time at which the frame ends, which must not be 0.
    virtual vorple_err_t run_clocks(int& clocks, int msec) = 0;

    vorple_err_t set_sample_rate_(long rate) override;
    void set_equalizer_(const cme_equalizer_t& eq) override;
    void mute_voices_(int mask) override;
    vorple_err_t start_track_(int track) override;
    vorple_err_t play_(long count, sample_t* out) override;
    // Frames of this many milliseconds instead of the buffer's length (0: the buffer's length).
    void set_frame_msec(int msec) { frame_msec = msec; }

private:
    Multi_Buffer* buf = nullptr; // not owned
    int frame_msec = 0;
    Stereo_Buffer* own_stereo_buffer = nullptr;
    long clock_rate_hz = 0;
    int seen_change_count = 0;
    const int* voice_types = nullptr;
};

// ROM image with padding on both sides, for file types that map a ROM into an address space.
class Rom_Data_ {
public:
    Rom_Data_() = default;
    Rom_Data_(const Rom_Data_&) = delete;
    Rom_Data_& operator=(const Rom_Data_&) = delete;

    // Reads a file whose first header_size bytes are a header (copied to header_out) into
    // an image padded with pad_size bytes of fill at each end; pad_size >= header_size.
    vorple_err_t load_rom_data_(Data_Reader& in, int header_size, void* header_out, int fill, long pad_size);
    // Places the file at addr in units of unit bytes and sizes the image to match.
    vorple_err_t set_addr_(long addr, int unit);

    unsigned char* begin() const { return rom.begin(); }
    long image_size() const { return (long)rom.size(); }
    long file_size() const { return file_size_; }
    long rom_addr() const { return rom_addr_; }
    long mask_addr() const { return mask_; }
    long size() const { return size_; }

private:
    vorple_vector<unsigned char> rom;
    long file_size_ = 0;
    long rom_addr_ = 0;
    long mask_ = 0;
    long size_ = 0;
};

#endif
