/*
 * Mixes up to seven band-limited buffers into interleaved 16-bit stereo, doing no more work than
 * the current signal needs. config turns the settings into fixed-point gains, ring offsets and the
 * table from which channel hands out buffers. end_frame notes which buffers were written and arms
 * two countdowns; read_samples uses them to choose between the effects, stereo and mono mixers,
 * then advances the buffers together. The reverb and echo rings and their indices persist between
 * reads, so tails run on across calls.
 */
#include "emu/Effects_Buffer.h"

#include <cmath>
#include <cstring>

namespace {

// A Band_Buffer's output lags its input by half the widest impulse.
const long kBufferLatency = band_widest_impulse / 2;

short clamp16(long s)
{
    if (s > 32767)
        return 32767;
    if (s < -32768)
        return -32768;
    return (short)s;
}

long limit(long n, long lo, long hi)
{
    return n < lo ? lo : n > hi ? hi : n;
}

// Truncates toward zero; values no int can hold (or NaN) are pinned instead of undefined.
long to_long(double x)
{
    // Only NaN compares unequal to itself.
    if (!(x == x))
        return 0;
    if (x > 1e9)
        return 1000000000L;
    if (x < -1e9)
        return -1000000000L;
    return (long)x;
}

// Levels are fixed point with 0x8000 as 1.0, and the two add up to 0x10000. Pan 0 gives 1.0 on
// both sides, -1 gives 2.0 left and 0 right, and -0.15 gives 37682 and 27854.
Effects_Buffer::levels_t pan_levels(double pan)
{
    long p = to_long(pan * 32768 + 0.5);
    return {0x8000 - p, 0x10000 - (0x8000 - p)};
}

} // namespace

Effects_Buffer::config_t Effects_Buffer::default_config()
{
    config_t c;
    // The defaults were single-precision constants; keep their exact values.
    c.pan_first = (double)-0.15f;
    c.pan_second = (double)0.15f;
    c.echo_delay_ms = 61.0;
    c.echo_amount = (double)0.1f;
    c.reverb_delay_ms = 88.0;
    c.delay_spread_ms = 18.0;
    c.reverb_amount = (double)0.12f;
    c.effects_on = false;
    return c;
}

Effects_Buffer::Effects_Buffer(bool center_only)
    : Multi_Buffer(2)
    , cfg(default_config())
    , buf_count(center_only ? 3 : 7)
{
    // cfg and buf_count must already be set, because this reaches config, which reads both.
    set_depth(0);
}

void Effects_Buffer::set_depth(double depth)
{
    float d = (float)depth;
    config_t c = default_config();
    c.pan_first = (double)(-0.6f * d);
    c.pan_second = (double)(0.6f * d);
    c.reverb_delay_ms = 88;
    c.echo_delay_ms = 61;
    // The pans are taken before this cap, so they go on widening while reverb and echo stop
    // growing: depth 0.8 gives pans of -0.48 and 0.48, but reverb 0.25 and echo 0.15, as at depth
    // 0.5.
    if (d > 0.5f)
        d = 0.5f;
    c.reverb_amount = (double)(0.5f * d);
    c.echo_amount = (double)(0.3f * d);
    c.delay_spread_ms = 18;
    c.effects_on = depth > 0;
    config(c);
}

void Effects_Buffer::config(const config_t& c)
{
    channels_changed(); // the emulator routes its voices afresh before the next frame

    // No stale echo when the effects come back on.
    if (!cfg.effects_on && c.effects_on && echo_ring.size()) {
        std::memset(reverb_ring.begin(), 0, reverb_ring.size() * sizeof(sample_t));
        std::memset(echo_ring.begin(), 0, echo_ring.size() * sizeof(sample_t));
    }
    cfg = c;

    if (cfg.effects_on) {
        double rate = (double)sample_rate();
        pan_first_levels_ = pan_levels(cfg.pan_first);
        pan_second_levels_ = pan_levels(cfg.pan_second);
        reverb_gain_ = to_long(cfg.reverb_amount * 32768 + 0.5);
        echo_gain_ = to_long(cfg.echo_amount * 32768 + 0.5);

        // The factor is half a millisecond, as the spread is taken from the left delay and added
        // to the right. At 44100 Hz the defaults give spread 396, reverb 3880 and echo 2690.
        long spread = to_long(0.0005 * cfg.delay_spread_ms * rate);
        long reverb = to_long(0.001 * cfg.reverb_delay_ms * rate);
        long echo = to_long(0.001 * cfg.echo_delay_ms * rate);
        // Reverb offsets keep their parity: the ring interleaves left (even) and right (odd).
        reverb_offsets_.left = (int)limit(reverb_size - (reverb - spread) * 2, 0, reverb_size - 2);
        // Offsets are added to the write position modulo the ring, so a long delay means a small
        // offset. With the figures above the left one is 16384 - 3484 * 2 = 9416, and this one is
        // 16385 - 4276 * 2 = 7833, still odd.
        reverb_offsets_.right = (int)limit(reverb_size + 1 - (reverb + spread) * 2, 1, reverb_size - 1);
        echo_offsets_.left = (int)limit(echo_size - 1 - (echo - spread), 0, echo_size - 1);
        echo_offsets_.right = (int)limit(echo_size - 1 - (echo + spread), 0, echo_size - 1);

        // With effects on, the two panned groups share one pair of side buffers and the echoed
        // group has its own.
        chans[0] = {&bufs[0], &bufs[3], &bufs[4]};
        chans[1] = {&bufs[1], &bufs[3], &bufs[4]};
        chans[2] = {&bufs[2], &bufs[5], &bufs[6]};
    } else {
        for (channel_t& ch : chans)
            ch = {&bufs[0], &bufs[1], &bufs[2]};
    }

    // With three buffers there are no separate sides, so side output is folded into the center.
    if (buf_count < 7) {
        for (channel_t& ch : chans) {
            ch.left = ch.center;
            ch.right = ch.center;
        }
    }
}

Multi_Buffer::channel_t Effects_Buffer::channel(int index, int type)
{
    int k;
    // Untyped voices go by index: 0, 1 and 2 keep their own entry, 3 and 4 share entry 2, and 5
    // starts again at 0.
    if (type == 0) {
        k = index % 5;
        if (k < 0)
            k = -k;
        if (k > 2)
            k = 2;
    } else if ((type & 0x200) || (type & 0xFF) % 3 == 0) {
        // For example, type 0x103 lands here because its low byte divides by 3, while 0x101 gets
        // entry 1 and 0x102 entry 0. With effects off the three entries are equal.
        k = 2;
    } else {
        k = type & 1;
    }
    return chans[k];
}

vorple_err_t Effects_Buffer::set_sample_rate(long rate, int msec)
{
    // The ring sizes do not depend on the rate, so they are allocated once and kept.
    if (!echo_ring.size()) {
        if (vorple_err_t err = echo_ring.resize(echo_size))
            return err;
    }
    if (!reverb_ring.size()) {
        if (vorple_err_t err = reverb_ring.resize(reverb_size))
            return err;
    }
    for (int i = 0; i < buf_count; ++i) {
        if (vorple_err_t err = bufs[i].set_sample_rate(rate, msec))
            return err;
    }
    // The base class takes the values the first buffer reports, and must have them before config
    // reads sample_rate().
    Multi_Buffer::set_sample_rate(bufs[0].sample_rate(), bufs[0].length());
    config(cfg); // the delays follow the new rate
    clear();
    return nullptr;
}

void Effects_Buffer::clock_rate(long rate)
{
    for (int i = 0; i < buf_count; ++i)
        bufs[i].clock_rate(rate);
}

void Effects_Buffer::bass_freq(int hz)
{
    for (int i = 0; i < buf_count; ++i)
        bufs[i].bass_freq(hz);
}

void Effects_Buffer::clear()
{
    stereo_countdown = 0;
    effect_countdown = 0;
    if (echo_ring.size())
        std::memset(echo_ring.begin(), 0, echo_ring.size() * sizeof(sample_t));
    if (reverb_ring.size())
        std::memset(reverb_ring.begin(), 0, reverb_ring.size() * sizeof(sample_t));
    for (int i = 0; i < buf_count; ++i)
        bufs[i].clear();
}

void Effects_Buffer::end_frame(int time)
{
    int modified = 0;
    for (int i = 0; i < buf_count; ++i) {
        modified |= bufs[i].clear_modified() << i;
        bufs[i].end_frame(time);
    }

    // Selects the side buffers of the current layout: 3 to 6 with effects on, 1 and 2 with them
    // off, where 1 and 2 would otherwise be centers.
    int side_mask = cfg.effects_on ? 0x78 : 0x06;
    if ((modified & side_mask) && buf_count == 7)
        stereo_countdown = bufs[0].samples_avail() + kBufferLatency;
    // effect_was_on gives one more frame of effects after they are switched off, so samples
    // already buffered are still mixed with the layout they were written for.
    if (effect_was_on || cfg.effects_on)
        effect_countdown = bufs[0].samples_avail() + kBufferLatency;
    effect_was_on = cfg.effects_on;
}

long Effects_Buffer::read_samples(sample_t* out, long count)
{
    assert(count % 2 == 0);
    long pairs = bufs[0].samples_avail();
    if (pairs > count / 2)
        pairs = count / 2;
    if (pairs < 0)
        pairs = 0;

    // A request may be split between mixers: for 500 pairs with effect_countdown at 200 and
    // stereo_countdown at 0, mix_effects makes 200 and mix_mono the other 300.
    long remain = pairs;
    while (remain > 0) {
        long n = remain;
        int used = buf_count;
        if (effect_countdown > 0) {
            if (n > effect_countdown)
                n = effect_countdown;
            // stereo_countdown is raised only when there are seven buffers, so the sides exist
            // whenever they are asked for here.
            if (stereo_countdown > 0) {
                mix_effects(out, n, true);
            } else {
                mix_effects(out, n, false);
                used = 3;
            }
        } else if (stereo_countdown > 0) {
            mix_stereo(out, n);
            used = 3;
        } else {
            mix_mono(bufs[0], out, n);
            used = 1;
        }

        out += n * 2;
        remain -= n;
        stereo_countdown = stereo_countdown > n ? stereo_countdown - n : 0;
        effect_countdown = effect_countdown > n ? effect_countdown - n : 0;

        // Buffers left out of the mix must advance by the same n, or they would drift out of step
        // with the others.
        for (int i = 0; i < buf_count; ++i) {
            if (i < used)
                bufs[i].remove_samples(n);
            else
                bufs[i].remove_silence(n);
        }
    }
    return pairs * 2;
}

void Effects_Buffer::mix_stereo(sample_t* out, long pairs)
{
    Band_Reader c, l, r;
    // One bass value serves all three readers, as bass_freq gives every buffer the same setting.
    int bass = c.begin(bufs[0]);
    l.begin(bufs[1]);
    r.begin(bufs[2]);
    for (long n = 0; n < pairs; ++n) {
        long center = c.read();
        long left = center + l.read();
        long right = center + r.read();
        c.next(bass);
        l.next(bass);
        r.next(bass);
        out[0] = clamp16(left);
        out[1] = clamp16(right);
        out += 2;
    }
    c.end(bufs[0]);
    l.end(bufs[1]);
    r.end(bufs[2]);
}

// Pans the two groups (buffers 0 and 1, sides 3 and 4) with reverb, echoes buffer 2 and adds
// its sides (5 and 6) unprocessed; without sides only buffers 0 to 2 take part.
void Effects_Buffer::mix_effects(sample_t* out, long pairs, bool sides)
{
    const int count = sides ? 7 : 3;
    Band_Reader readers[7];
    int bass = readers[2].begin(bufs[2]);
    for (int i = 0; i < count; ++i) {
        if (i != 2)
            readers[i].begin(bufs[i]);
    }

    sample_t* reverb = reverb_ring.begin();
    sample_t* echo = echo_ring.begin();
    int reverb_pos = reverb_index;
    int echo_pos = echo_index;
    for (long n = 0; n < pairs; ++n) {
        // The zeros matter when sides is false: entries 3 to 6 are still added below.
        int64_t b[7] = {0, 0, 0, 0, 0, 0, 0};
        for (int i = 0; i < count; ++i)
            b[i] = readers[i].read();

        int32_t l = (int32_t)((b[0] * pan_first_levels_.left >> 15) + (b[1] * pan_second_levels_.left >> 15) + b[3]
            + reverb[(reverb_pos + reverb_offsets_.left) & (reverb_size - 1)]);
        int32_t r = (int32_t)((b[0] * pan_first_levels_.right >> 15) + (b[1] * pan_second_levels_.right >> 15) + b[4]
            + reverb[(reverb_pos + reverb_offsets_.right) & (reverb_size - 1)]);
        // The stored value includes the reverb just read, so each repeat feeds the next; a gain of
        // 8192 leaves a quarter each time. Both sides are read before this write, since an offset
        // of 0 refers to the very slot being replaced.
        reverb[reverb_pos] = clamp16((long)((int64_t)reverb_gain_ * l >> 15));
        reverb[reverb_pos + 1] = clamp16((long)((int64_t)reverb_gain_ * r >> 15));

        int32_t el = echo[(echo_pos + echo_offsets_.left) & (echo_size - 1)];
        int32_t er = echo[(echo_pos + echo_offsets_.right) & (echo_size - 1)];
        // Only the dry signal is stored, so the echo sounds once per side, and its gain is applied
        // on reading.
        echo[echo_pos] = clamp16((long)b[2]);

        int64_t left = ((int64_t)echo_gain_ * el >> 15) + l + b[2] + b[5];
        int64_t right = ((int64_t)echo_gain_ * er >> 15) + r + b[2] + b[6];
        out[0] = clamp16((long)left);
        out[1] = clamp16((long)right);
        out += 2;

        // Steps of two keep reverb_pos even, so reverb_pos + 1 stays inside the ring and left and
        // right never trade places.
        reverb_pos = (reverb_pos + 2) & (reverb_size - 1);
        echo_pos = (echo_pos + 1) & (echo_size - 1);
        for (int i = 0; i < count; ++i)
            readers[i].next(bass);
    }
    reverb_index = reverb_pos;
    echo_index = echo_pos;
    for (int i = 0; i < count; ++i)
        readers[i].end(bufs[i]);
}
