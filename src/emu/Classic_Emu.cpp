/*
 * Drives sound chips that draw into a Multi_Buffer, and holds a padded ROM image for file types
 * that need one. The buffer is attached or created first, then setup_buffer sets its clock rate
 * and channels, and after that play_ can run. play_ drains finished samples and runs the chips for
 * another frame whenever the buffer falls short. Rom_Data_ is filled in two steps: load_rom_data_
 * reads the file, then set_addr_ fits the image to its address.
 */
#include "emu/Classic_Emu.h"

#include <cmath>
#include <cstring>
#include <new>

Classic_Emu::~Classic_Emu()
{
    // buf is not deleted: it is either this same object or belongs to the caller.
    delete own_stereo_buffer;
}

void Classic_Emu::set_buffer(Multi_Buffer* new_buf)
{
    // set_sample_rate_ fills buf with an own buffer when none is attached, so this must come
    // earlier.
    assert(!buf && new_buf);
    buf = new_buf;
}

vorple_err_t Classic_Emu::set_sample_rate_(long rate)
{
    if (!buf) {
        if (!own_stereo_buffer) {
            own_stereo_buffer = new (std::nothrow) Stereo_Buffer;
            if (!own_stereo_buffer)
                return "Out of memory";
        }
        buf = own_stereo_buffer;
    }
    return buf->set_sample_rate(rate, buffer_length_ms);
}

void Classic_Emu::change_clock_rate(long rate)
{
    clock_rate_hz = rate;
    buf->clock_rate(rate);
}

vorple_err_t Classic_Emu::setup_buffer(long rate)
{
    change_clock_rate(rate);
    if (vorple_err_t err = buf->set_channel_count(voice_count()))
        return err;
    set_equalizer(equalizer());
    // Taken after set_channel_count, so play_ reacts only to later channel changes.
    seen_change_count = buf->channels_changed_count();
    return nullptr;
}

void Classic_Emu::set_equalizer_(const cme_equalizer_t& eq)
{
    update_eq(band_eq_t(eq.treble));
    if (buf) {
        // Truncated toward zero; nonsense values must not reach the integer conversion.
        double bass = equalizer().bass;
        // Written as a negation so that NaN also becomes 0.
        if (!(bass > 0))
            bass = 0;
        if (bass > 1e6)
            bass = 1e6;
        buf->bass_freq((int)bass);
    }
}

void Classic_Emu::mute_voices_(int mask)
{
    for (int i = voice_count() - 1; i >= 0; --i) {
        // Bit i silences voice i: mask 5 mutes voices 0 and 2.
        if ((unsigned)mask & (1u << i)) {
            set_voice(i, nullptr, nullptr, nullptr);
        } else {
            Multi_Buffer::channel_t ch = buf->channel(i, voice_types ? voice_types[i] : 0);
            assert((ch.center && ch.left && ch.right) || (!ch.center && !ch.left && !ch.right));
            set_voice(i, ch.center, ch.left, ch.right);
        }
    }
}

vorple_err_t Classic_Emu::start_track_(int)
{
    buf->clear();
    return nullptr;
}

vorple_err_t Classic_Emu::play_(long count, sample_t* out)
{
    long remain = count;
    while (remain > 0) {
        remain -= buf->read_samples(out + (count - remain), remain);
        if (remain > 0) {
            // Changed channels would leave voices drawing into old buffers, so they are routed
            // again before the next frame.
            if (seen_change_count != buf->channels_changed_count()) {
                seen_change_count = buf->channels_changed_count();
                remute_voices();
            }
            int msec = buf->length();
            if (frame_msec > 0 && frame_msec < msec)
                msec = frame_msec;
            // Widened before multiplying: 50 ms at 2,000,000 Hz passes through 100,000,000 to give
            // 100,000 clocks.
            int clocks = (int)((long long)msec * clock_rate_hz / 1000);
            if (vorple_err_t err = run_clocks(clocks, msec))
                return err;
            assert(clocks > 0);
            if (clocks <= 0)
                return "Frame of zero length";
            // run_clocks may have changed clocks, and the frame ends at that time, not at the
            // requested one.
            buf->end_frame(clocks);
            // A buffer that never yields samples would keep this loop going for ever.
            if (!buf->samples_avail()) {
                std::memset(out + (count - remain), 0, (size_t)remain * sizeof *out);
                break;
            }
        }
    }
    return nullptr;
}

// Rom_Data_

namespace {
const long kRomPadExtra = 8;
}

vorple_err_t Rom_Data_::load_rom_data_(Data_Reader& in, int header_size, void* header_out, int fill, long pad_size)
{
    assert(pad_size >= header_size && header_size >= 0);
    rom_addr_ = 0;
    mask_ = 0;
    size_ = 0;
    rom.clear();

    file_size_ = in.remain();
    if (file_size_ <= header_size)
        return cme_wrong_file_type;
    if (vorple_err_t err = rom.resize((size_t)(pad_size + file_size_ + pad_size - header_size)))
        return err;
    // The header lands in the front padding, so the data behind it starts exactly at pad_size.
    // With pad_size 100 and a 16-byte header, reading starts at 84.
    if (vorple_err_t err = in.read(rom.begin() + (pad_size - header_size), file_size_)) {
        rom.clear();
        return err;
    }
    file_size_ -= header_size;
    std::memcpy(header_out, rom.begin() + (pad_size - header_size), (size_t)header_size);
    // Must follow the copy to header_out, since it overwrites the header.
    std::memset(rom.begin(), fill, (size_t)pad_size);
    std::memset(rom.end() - pad_size, fill, (size_t)pad_size);
    return nullptr;
}

vorple_err_t Rom_Data_::set_addr_(long addr, int unit)
{
    assert(unit > 0);
    rom_addr_ = addr - unit - kRomPadExtra;
    // Rounds the end address up to a whole unit. For addr 0x8000, unit 0x1000 and 0x2800 bytes,
    // the end 0xA800 becomes 0xB000, mask_ 0xFFFF and the image 0x4010 bytes.
    long rounded = (addr + file_size_ + unit - 1) / unit * unit;
    if (rounded <= 0) {
        rounded = 0;
        mask_ = 0;
    } else {
        int shift = 0;
        while (shift < 62 && ((rounded - 1) >> shift))
            ++shift;
        mask_ = (1L << shift) - 1;
    }
    size_ = rounded;
    long image = rounded - rom_addr_ + kRomPadExtra;
    vorple_err_t err = image > 0 ? rom.resize((size_t)image) : "Bad ROM image size";
    if (err) {
        // Never leave an image that claims a size it does not have.
        rom.clear();
        size_ = 0;
        mask_ = 0;
    }
    return err;
}
