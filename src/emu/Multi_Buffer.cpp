/*
 * Gives voices the buffers they draw into and mixes those buffers down to 16-bit samples. For
 * stereo, end_frame notes which of the three buffers were drawn into, and read_samples uses that
 * to choose the cheapest mix that loses nothing. Whichever mix runs, all three buffers then give
 * up the same number of samples, because the center's count stands for all of them.
 */
#include "emu/Multi_Buffer.h"

namespace {

short clamp16(int s)
{
    if (s > 32767)
        return 32767;
    if (s < -32768)
        return -32768;
    return (short)s;
}

} // namespace

// Silent_Buffer

Silent_Buffer::Silent_Buffer()
    : Multi_Buffer(1)
{
}

Multi_Buffer::channel_t Silent_Buffer::channel(int, int)
{
    return {nullptr, nullptr, nullptr};
}

// Mono_Buffer

Mono_Buffer::Mono_Buffer()
    : Multi_Buffer(1)
{
}

Multi_Buffer::channel_t Mono_Buffer::channel(int, int)
{
    return {&buf, &buf, &buf};
}

vorple_err_t Mono_Buffer::set_sample_rate(long rate, int msec)
{
    if (vorple_err_t err = buf.set_sample_rate(rate, msec))
        return err;
    // Records the rate and length the buffer reports after the call, not the ones asked for.
    return Multi_Buffer::set_sample_rate(buf.sample_rate(), buf.length());
}

// Stereo_Buffer

Stereo_Buffer::Stereo_Buffer()
    : Multi_Buffer(2)
{
}

Multi_Buffer::channel_t Stereo_Buffer::channel(int, int)
{
    return {&bufs[0], &bufs[1], &bufs[2]};
}

vorple_err_t Stereo_Buffer::set_sample_rate(long rate, int msec)
{
    for (Band_Buffer& buf : bufs) {
        if (vorple_err_t err = buf.set_sample_rate(rate, msec))
            return err;
    }
    return Multi_Buffer::set_sample_rate(bufs[0].sample_rate(), bufs[0].length());
}

void Stereo_Buffer::clock_rate(long rate)
{
    for (Band_Buffer& buf : bufs)
        buf.clock_rate(rate);
}

void Stereo_Buffer::bass_freq(int hz)
{
    for (Band_Buffer& buf : bufs)
        buf.bass_freq(hz);
}

void Stereo_Buffer::clear()
{
    modified_mask = 0;
    last_modified_mask = 0;
    for (Band_Buffer& buf : bufs)
        buf.clear();
}

void Stereo_Buffer::end_frame(int time)
{
    modified_mask = 0;
    for (int i = 0; i < 3; ++i) {
        // Gathers one bit per buffer: center and right drawn into give 1 | 4 = 5.
        modified_mask |= bufs[i].clear_modified() << i;
        bufs[i].end_frame(time);
    }
}

long Stereo_Buffer::read_samples(sample_t* out, long count)
{
    assert(count % 2 == 0);
    long pairs = bufs[0].samples_avail();
    if (pairs > count / 2)
        pairs = count / 2;
    if (pairs <= 0)
        return 0;

    // The previous frame counts too: a mask of 1 now and 4 before gives 5, so the right buffer is
    // still mixed in full.
    int used = modified_mask | last_modified_mask;
    if (used <= 1) {
        mix_mono(bufs[0], out, pairs);
        bufs[0].remove_samples(pairs);
        // The sides are not mixed here but must still advance, or they would fall out of step with
        // the center.
        bufs[1].remove_silence(pairs);
        bufs[2].remove_silence(pairs);
    } else if (used & 1) {
        mix_stereo(out, pairs);
        for (Band_Buffer& buf : bufs)
            buf.remove_samples(pairs);
    } else {
        mix_stereo_no_center(out, pairs);
        bufs[0].remove_silence(pairs);
        bufs[1].remove_samples(pairs);
        bufs[2].remove_samples(pairs);
    }

    // A frame read to its end: its masks now tell the next frame's choice.
    if (!bufs[0].samples_avail()) {
        // After a partial read both masks stay, so the rest of the frame is mixed the same way.
        last_modified_mask = modified_mask;
        modified_mask = 0;
    }
    return pairs * 2;
}

// Leaves the samples in the buffer; the caller removes them afterwards.
void Multi_Buffer::mix_mono(Band_Buffer& buffer, sample_t* out, long pairs)
{
    Band_Reader center;
    int bass = center.begin(buffer);
    for (long n = 0; n < pairs; ++n) {
        short s = clamp16(center.read());
        center.next(bass);
        out[0] = s;
        out[1] = s;
        out += 2;
    }
    center.end(buffer);
}

void Stereo_Buffer::mix_stereo(sample_t* out, long pairs)
{
    Band_Reader left;
    Band_Reader center;
    Band_Reader right;
    // One bass value serves all three readers, which relies on the buffers sharing the same rate
    // and bass setting, as set_sample_rate and bass_freq arrange.
    int bass = left.begin(bufs[1]);
    center.begin(bufs[0]);
    right.begin(bufs[2]);
    for (long n = 0; n < pairs; ++n) {
        int c = center.read();
        int l = c + left.read();
        int r = c + right.read();
        center.next(bass);
        left.next(bass);
        right.next(bass);
        // Clamping comes after the sum: a center of 30000 with 10000 on the left makes 40000,
        // written as 32767.
        out[0] = clamp16(l);
        out[1] = clamp16(r);
        out += 2;
    }
    center.end(bufs[0]);
    left.end(bufs[1]);
    right.end(bufs[2]);
}

void Stereo_Buffer::mix_stereo_no_center(sample_t* out, long pairs)
{
    Band_Reader left;
    Band_Reader right;
    // The left buffer's bass value serves the right one too, as in mix_stereo.
    int bass = left.begin(bufs[1]);
    right.begin(bufs[2]);
    for (long n = 0; n < pairs; ++n) {
        int l = left.read();
        int r = right.read();
        left.next(bass);
        right.next(bass);
        out[0] = clamp16(l);
        out[1] = clamp16(r);
        out += 2;
    }
    left.end(bufs[1]);
    right.end(bufs[2]);
}
