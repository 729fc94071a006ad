#include "emu/Ym2612_Emu.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;

// One envelope unit is 96/4096 dB.
constexpr double kEnvUnitDb = 0.0234375;

// Envelope counter layout: attack runs over [0, kDecayStart), decay, sustain and release
// over [kDecayStart, kEnvEnd); kEnvEnd itself is the finished (silent) position.
constexpr int kDecayStart = 0x10000000;
constexpr int kEnvEnd = 0x20000000;

// Attenuation beyond 78 dB gives zero output, which is also the level of a sine zero.
constexpr int kCutoffAtt = 3328;
// The second half of the level table holds the negative levels. Operator attenuations are
// capped at the cutoff, so a half needs room for two cutoffs: sine and envelope.
constexpr int kNegative = 8192;
static_assert(2 * kCutoffAtt < kNegative, "a level index must stay in its half");
constexpr int kMaxLevel = 268435455;

// Output scale: one carrier at 0 dB gives +-4095 after this shift.
constexpr int kOutputShift = 16;

constexpr int kSineBits = 12;
constexpr int kPhaseShift = 14; // phase bits below the log-sine index
constexpr int kLfoIndexShift = 18; // 2^28 per LFO period, 1024 table entries

// Divisors that turn the rate formula into envelope steps per chip sample (of 2^28 per phase).
constexpr double kAttackDivisor = 399128.0;
constexpr double kDecayDivisor = 5514396.0;

// Widest clock-to-sample-rate ratio the tables can hold without overflowing 32 bits.
constexpr double kMaxRatio = 32.0;

enum { ENV_ATTACK = 0, ENV_DECAY = 1, ENV_SUSTAIN = 2, ENV_RELEASE = 3 };

const int kFkeyTab[16] = { 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 3, 3, 3 };
const int kAmsShiftTab[4] = { 31, 4, 1, 0 };
const int kPmsDepthTab[8] = { 0, 1, 2, 3, 4, 6, 12, 24 };
const unsigned char kDetuneBase[4][32] = {
    { 0 },
    { 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 8, 8 },
    { 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 16, 16, 16 },
    { 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22 },
};
const double kLfoFrequencyHz[8] = { 3.98, 5.56, 6.02, 6.37, 6.88, 9.63, 48.1, 72.2 };

struct slot_t {
    const int* detune_row;
    int multiple; // 2 x MUL, 1 for MUL 0
    int total_level;
    int tl_att;
    int sustain_att;
    int ks_shift;
    int ks_index;
    int ssg_mode;
    int env_invert;
    int env_limit;
    const uint32_t* attack_rates;
    const uint32_t* decay_rates;
    const uint32_t* sustain_rates;
    const uint32_t* release_rates;
    uint32_t phase; // the log-sine index is (phase >> 14) & 0xFFF
    uint32_t phase_step;
    int env_phase;
    int env_counter;
    int env_step;
    int env_next;
    int attack_step;
    int decay_step;
    int sustain_step;
    int release_step;
    int restart_mask;
    int am_shift;
    int am_enable;
};

struct channel_t {
    int op1_out[2]; // newest first
    int left_mask;
    int right_mask;
    int algorithm;
    int feedback_shift;
    int feedback_mask; // 0 when FB is 0: the chip then has no feedback at all
    int pm_depth;
    int ams_shift;
    int f_number[4];
    int block[4];
    int key_code[4];
    int steps_stale; // phase steps must be recomputed before rendering
    // Register order: slot 0 = +0x0 (operator 1), 1 = +0x4 (operator 3), 2 = +0x8 (operator 2),
    // 3 = +0xC (operator 4).
    slot_t slots[4];
};

struct tables_t {
    int16_t log_sin_tab[1 << kSineBits];
    uint32_t lfo_counter;
    uint32_t lfo_step;
    uint32_t attack_rate_tab[128];
    uint32_t decay_rate_tab[96];
    int detune_tab[8][32];
    uint32_t sustain_tab[16];
    uint32_t zero_rate_tab[32];
    uint32_t lfo_step_tab[8];
    int16_t env_curve_tab[8200];
    int16_t lfo_am_tab[1024];
    int16_t lfo_pm_tab[1024];
    int level_tab[2 * kNegative];
    uint32_t attack_resume_tab[4096];
    uint32_t phase_step_tab[2048];
};

void set_seg(slot_t& slot, int mode)
{
    slot.env_invert = 0;
    slot.env_limit = INT_MAX;
    slot.ssg_mode = mode;
    if (mode & 4) {
        slot.env_invert = 4095;
        slot.env_limit = 4095;
    }
}

// A finished envelope is silent, inverted or not: the renderer skips channels whose carriers
// have all finished, so one that still sounded would stop wherever the current run ends.
void finish_envelope(slot_t& slot)
{
    slot.env_invert = 0;
    slot.env_limit = INT_MAX;
    slot.env_counter = kEnvEnd;
    slot.env_step = 0;
    slot.env_next = kEnvEnd + 1;
}

// Called when env_counter has reached env_next: starts the next envelope phase.
void next_envelope_phase(slot_t& slot)
{
    switch (slot.env_phase) {
    case ENV_ATTACK:
        slot.env_counter = kDecayStart;
        slot.env_step = slot.decay_step;
        slot.env_next = slot.sustain_att;
        slot.env_phase = ENV_DECAY;
        return;
    case ENV_DECAY:
        slot.env_counter = slot.sustain_att;
        slot.env_step = slot.sustain_step;
        slot.env_next = kEnvEnd;
        slot.env_phase = ENV_SUSTAIN;
        return;
    case ENV_SUSTAIN:
        if (slot.ssg_mode & 8) {
            bool hold = slot.ssg_mode & 1;
            if (!hold) {
                slot.env_counter = 0;
                slot.env_step = slot.attack_step;
                slot.env_next = kDecayStart;
                slot.env_phase = ENV_ATTACK;
            }
            // The next cycle inverts by the old alternate bit and ends as a plain envelope.
            set_seg(slot, (slot.ssg_mode << 1) & 4);
            if (!hold)
                return;
        }
        finish_envelope(slot);
        return;
    default:
        finish_envelope(slot);
        return;
    }
}

// Pairs per block: the LFO, the envelopes and operator 1 of a block are worked out first, so
// that the operator loops are nothing but phase sums and table lookups.
constexpr int kBlockPairs = 64;

// Envelope steps below this hold each attenuation for at least four pairs.
constexpr int kSlowEnvStep = 0x4000;

// Attenuations (envelope, total level and LFO amplitude, in envelope units, capped at the
// cutoff where every level is 0) of a stretch of pairs in which the envelope keeps its phase.
// Am: the LFO moves; Ssg: the envelope may run inverted. Returns the advanced counter.
template <bool Am, bool Ssg>
inline int envelope_run(const tables_t& tab, const slot_t& slot, int counter, int step, const int* am,
    int am_still, int n, int* e)
{
    const int tl = slot.tl_att;
    const int shift = slot.am_shift;
    const int invert = slot.env_invert;
    const int limit = slot.env_limit;
    const int still = am_still >> shift;
    if (step < kSlowEnvStep) {
        // The attenuation only changes every 65536 counter steps: a slow envelope holds each
        // value for several pairs, so work out the stretches that share one.
        for (int i = 0; i < n;) {
            int t = tab.env_curve_tab[counter >> 16] + tl;
            int base = Ssg ? t ^ invert : t;
            int mask = Ssg ? -(int)(t < limit) : -1;
            int k = n - i;
            if (step > 0) {
                int to_next_value = ((counter | 0xFFFF) + 1 - counter + step - 1) / step;
                if (to_next_value < k)
                    k = to_next_value;
            }
            for (int j = i; j < i + k; ++j)
                e[j] = std::min((base + (Am ? am[j] >> shift : still)) & mask, kCutoffAtt);
            counter += step * k;
            i += k;
        }
        return counter;
    }
    for (int i = 0; i < n; ++i) {
        int t = tab.env_curve_tab[counter >> 16] + tl;
        int a = Am ? am[i] >> shift : still;
        if (Ssg)
            e[i] = std::min(((t ^ invert) + a) & -(int)(t < limit), kCutoffAtt);
        else
            e[i] = std::min(t + a, kCutoffAtt);
        counter += step;
    }
    return counter;
}

// Attenuation of one operator for each of n pairs, advancing its envelope once per pair. am
// holds the LFO amplitude per pair, or is null when the LFO stands still at am_still.
void envelope_block(const tables_t& tab, slot_t& slot, const int* am, int am_still, int n, int* e)
{
    int i = 0;
    while (i < n) {
        const int counter = slot.env_counter;
        const int step = slot.env_step;
        const int next = slot.env_next;
        // Pairs until the counter reaches the next phase, that pair included.
        int run = n - i;
        if (counter >= next) {
            run = 1;
        } else if (step > 0) {
            int until = (int)(((int64_t)next - counter + step - 1) / step);
            if (until < run)
                run = until;
        }
        const bool ssg = slot.env_invert != 0 || slot.env_limit != INT_MAX;
        int* to = e + i;
        int end;
        if (am)
            end = ssg ? envelope_run<true, true>(tab, slot, counter, step, am + i, am_still, run, to)
                      : envelope_run<true, false>(tab, slot, counter, step, am + i, am_still, run, to);
        else
            end = ssg ? envelope_run<false, true>(tab, slot, counter, step, am, am_still, run, to)
                      : envelope_run<false, false>(tab, slot, counter, step, am, am_still, run, to);
        slot.env_counter = end;
        i += run;
        if (end >= next)
            next_envelope_phase(slot);
    }
}

inline int op(const tables_t& tab, uint32_t x, int e)
{
    return tab.level_tab[tab.log_sin_tab[(x >> kPhaseShift) & ((1 << kSineBits) - 1)] + e];
}

// Carrier slots by algorithm (bit n = slot n; slot 0 operator 1, 1 operator 3, 2 operator 2,
// 3 operator 4).
const int kCarrierSlots[8] = { 8, 8, 8, 8, 12, 14, 14, 15 };

// A channel whose carriers have all finished is not rendered (and so does not advance).
bool carriers_finished(const channel_t& ch)
{
    int carriers = kCarrierSlots[ch.algorithm];
    for (int s = 0; s < 4; ++s)
        if (((carriers >> s) & 1) && ch.slots[s].env_counter != kEnvEnd)
            return false;
    return true;
}

// What one channel needs of a block besides its own registers, worked out ahead.
struct block_t {
    int e[4][kBlockPairs]; // attenuation of operators 1, 2, 3, 4 per pair
    int m[kBlockPairs]; // operator 1's output of the previous pair: what it feeds onwards
    uint32_t factor[kBlockPairs]; // pitch-modulation factor, of 256 (pitch-modulated channels)
};

// Operator 1 of several channels, pair by pair. Its feedback makes each pair wait for the one
// before; running the channels side by side lets the processor overlap those waits.
struct op1_lane {
    int newest;
    int older;
    uint32_t phase;
    uint32_t step;
    uint32_t inc; // step scaled by the current factor
    uint32_t factor;
    int fb_shift;
    int fb_mask;
    const int* e;
    const uint32_t* factors; // null without pitch modulation
    int* m;
};

void run_operator1(const tables_t& tab, op1_lane* lanes, int lane_count, int n)
{
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < lane_count; ++k) {
            op1_lane& l = lanes[k];
            int fb = ((l.newest + l.older) >> l.fb_shift) & l.fb_mask;
            l.older = l.newest;
            l.m[i] = l.older;
            l.newest = op(tab, l.phase + fb, l.e[i]);
            if (l.factors && l.factors[i] != l.factor) {
                // 64-bit product: steps above a quarter of the sample rate lose bits in 32.
                l.factor = l.factors[i];
                l.inc = (uint32_t)(((uint64_t)l.step * l.factor) >> 8);
            }
            l.phase += l.inc;
        }
    }
}

// One renderer per algorithm so that the connection is chosen once per call: operators 2-4
// of one channel over a block, added to the 32-bit mix at out.
template <int Alg>
struct ym2612_update_chan {
    template <bool Pm>
    static void render(const tables_t& tab, channel_t& ch, const block_t& b, int* out, int n)
    {
        slot_t& s1 = ch.slots[2]; // operator 2
        slot_t& s2 = ch.slots[1]; // operator 3
        slot_t& s3 = ch.slots[3]; // operator 4
        uint32_t ph1 = s1.phase, ph2 = s2.phase, ph3 = s3.phase;
        const uint32_t step[3] = { s1.phase_step, s2.phase_step, s3.phase_step };
        // Phase advance per pair: the steps scaled by the pitch-modulation factor (of 256).
        uint32_t factor = 256;
        uint32_t inc1 = step[0], inc2 = step[1], inc3 = step[2];
        const int left_mask = ch.left_mask;
        const int right_mask = ch.right_mask;
        const int* e1 = b.e[1];
        const int* e2 = b.e[2];
        const int* e3 = b.e[3];

        for (int i = 0; i < n; ++i) {
            const int m = b.m[i];
            int y;
            if (Alg == 0) {
                uint32_t t = ph1 + m;
                t = ph2 + op(tab, t, e1[i]);
                t = ph3 + op(tab, t, e2[i]);
                y = op(tab, t, e3[i]);
            } else if (Alg == 1) {
                uint32_t t = ph2 + m + op(tab, ph1, e1[i]);
                t = ph3 + op(tab, t, e2[i]);
                y = op(tab, t, e3[i]);
            } else if (Alg == 2) {
                uint32_t t = ph2 + op(tab, ph1, e1[i]);
                t = ph3 + m + op(tab, t, e2[i]);
                y = op(tab, t, e3[i]);
            } else if (Alg == 3) {
                uint32_t t = ph1 + m;
                t = ph3 + op(tab, t, e1[i]) + op(tab, ph2, e2[i]);
                y = op(tab, t, e3[i]);
            } else if (Alg == 4) {
                uint32_t t = ph3 + op(tab, ph2, e2[i]);
                y = op(tab, t, e3[i]) + op(tab, ph1 + m, e1[i]);
            } else if (Alg == 5) {
                y = op(tab, ph3 + m, e3[i]) + op(tab, ph1 + m, e1[i]) + op(tab, ph2 + m, e2[i]);
            } else if (Alg == 6) {
                y = op(tab, ph3, e3[i]) + op(tab, ph1 + m, e1[i]) + op(tab, ph2, e2[i]);
            } else {
                y = op(tab, ph3, e3[i]) + op(tab, ph1, e1[i]) + op(tab, ph2, e2[i]) + m;
            }
            y >>= kOutputShift;

            if (Pm && b.factor[i] != factor) {
                // The factor moves slowly beside the pairs; recompute the steps when it does.
                factor = b.factor[i];
                inc1 = (uint32_t)(((uint64_t)step[0] * factor) >> 8);
                inc2 = (uint32_t)(((uint64_t)step[1] * factor) >> 8);
                inc3 = (uint32_t)(((uint64_t)step[2] * factor) >> 8);
            }
            ph1 += inc1;
            ph2 += inc2;
            ph3 += inc3;

            out[0] += y & left_mask;
            out[1] += y & right_mask;
            out += 2;
        }

        s1.phase = ph1;
        s2.phase = ph2;
        s3.phase = ph3;
    }

    static void func(const tables_t& tab, channel_t& ch, const block_t& b, bool pm, int* out, int n)
    {
        if (pm)
            render<true>(tab, ch, b, out, n);
        else
            render<false>(tab, ch, b, out, n);
    }
};

typedef void (*update_chan_fn)(const tables_t&, channel_t&, const block_t&, bool, int*, int);

const update_chan_fn kUpdateChan[8] = {
    ym2612_update_chan<0>::func, ym2612_update_chan<1>::func, ym2612_update_chan<2>::func,
    ym2612_update_chan<3>::func, ym2612_update_chan<4>::func, ym2612_update_chan<5>::func,
    ym2612_update_chan<6>::func, ym2612_update_chan<7>::func,
};

} // namespace

struct Ym2612_Impl {
    // Chip state: everything from timer_step through regs is cleared by Ym2612_Emu::set_rate.
    int timer_step;
    int status_flags;
    int timer_a;
    int timer_a_reload;
    int timer_a_count;
    int timer_b;
    int timer_b_reload;
    int timer_b_count;
    int mode;
    int dac_enable;
    channel_t channels[6];
    int regs[2][256];

    int muted_channels;
    tables_t tables;
    block_t blocks[6]; // per playing channel, the block being rendered
    int mix[2 * kBlockPairs]; // the channels' sum of that block

    void clear_state();
    void set_rate(double sample_rate, double clock_rate);
    void reset();
    void write0(int addr, int data);
    void write1(int addr, int data);
    void run(int pair_count, short* out);
    void run_timer(int pair_count);
    void KEY_ON(channel_t& ch, int slot);
    void KEY_OFF(channel_t& ch, int slot);
    int SLOT_SET(int addr, int data);
    int CHANNEL_SET(int addr, int data);
    int YM_SET(int addr, int data);
    void update_phase_steps(int channel);
};

void Ym2612_Impl::clear_state()
{
    timer_step = 0;
    status_flags = 0;
    timer_a = timer_a_reload = timer_a_count = 0;
    timer_b = timer_b_reload = timer_b_count = 0;
    mode = 0;
    dac_enable = 0;
    std::memset(channels, 0, sizeof channels);
    std::memset(regs, 0, sizeof regs);
}

void Ym2612_Impl::set_rate(double sample_rate, double clock_rate)
{
    tables_t& t = tables;
    double ratio = clock_rate / sample_rate / 144.0;
    if (std::fabs(ratio - 1.0) < 1e-7)
        ratio = 1.0;

    timer_step = (int)(4096.0 * ratio);

    for (int i = 0; i < kNegative; ++i) {
        int level = 0;
        if (i < kCutoffAtt)
            level = (int)(kMaxLevel / std::pow(10.0, kEnvUnitDb * i / 20.0));
        t.level_tab[i] = level;
        t.level_tab[kNegative + i] = -level;
    }

    t.log_sin_tab[0] = t.log_sin_tab[2048] = kCutoffAtt;
    for (int i = 1; i <= 1024; ++i) {
        double x = 20.0 * std::log10(1.0 / std::sin(2.0 * kPi * i / 4096.0)) / kEnvUnitDb;
        int att = x > kCutoffAtt ? kCutoffAtt : (int)x;
        t.log_sin_tab[i] = t.log_sin_tab[2048 - i] = (int16_t)att;
        t.log_sin_tab[2048 + i] = t.log_sin_tab[4096 - i] = (int16_t)(kNegative + att);
    }

    for (int i = 0; i < 1024; ++i) {
        double s = std::sin(2.0 * kPi * i / 1024.0);
        t.lfo_am_tab[i] = (int16_t)((1.0 + s) / 2.0 * 11.8 / kEnvUnitDb);
        t.lfo_pm_tab[i] = (int16_t)(511.0 * s);
    }

    for (int i = 0; i < 4096; ++i) {
        t.env_curve_tab[i] = (int16_t)(4096.0 * std::pow((4095.0 - i) / 4096.0, 8.0));
        t.env_curve_tab[4096 + i] = (int16_t)i;
    }
    for (int i = 8192; i < 8200; ++i)
        t.env_curve_tab[i] = 0;
    t.env_curve_tab[8192] = 4095;

    for (int i = 0, j = 4095; i < 4096; ++i) {
        while (j > 0 && t.env_curve_tab[j] < i)
            --j;
        t.attack_resume_tab[i] = (uint32_t)j << 16;
    }

    for (int i = 0; i < 15; ++i)
        t.sustain_tab[i] = ((uint32_t)(i * 128) << 16) + kDecayStart;
    t.sustain_tab[15] = 0x1FFF0000;

    for (int i = 0; i < 2048; ++i)
        t.phase_step_tab[i] = (uint32_t)(i * ratio * 4096.0 * 0.5);

    for (int i = 0; i < 4; ++i)
        t.attack_rate_tab[i] = t.decay_rate_tab[i] = 0;
    for (int i = 0; i < 60; ++i) {
        double x = ratio * (1.0 + 0.25 * (i & 3)) * std::ldexp(1.0, i >> 2) * std::ldexp(1.0, 28);
        t.attack_rate_tab[i + 4] = (uint32_t)(x / kAttackDivisor);
        t.decay_rate_tab[i + 4] = (uint32_t)(x / kDecayDivisor);
    }
    for (int i = 64; i < 96; ++i) {
        t.attack_rate_tab[i] = t.attack_rate_tab[63];
        t.decay_rate_tab[i] = t.decay_rate_tab[63];
        t.zero_rate_tab[i - 64] = 0;
    }
    for (int i = 96; i < 128; ++i)
        t.attack_rate_tab[i] = 0;

    for (int d = 0; d < 4; ++d) {
        for (int k = 0; k < 32; ++k) {
            double y = kDetuneBase[d][k] * ratio * 32.0;
            t.detune_tab[d][k] = (int)y;
            t.detune_tab[d + 4][k] = (int)-y;
        }
    }

    for (int n = 0; n < 8; ++n)
        t.lfo_step_tab[n] = (uint32_t)(kLfoFrequencyHz[n] * std::ldexp(1.0, 28) / sample_rate);

    reset();
}

void Ym2612_Impl::reset()
{
    tables.lfo_counter = 0;
    tables.lfo_step = 0;
    timer_a = timer_a_reload = timer_a_count = 0;
    timer_b = timer_b_reload = timer_b_count = 0;
    dac_enable = 0;
    status_flags = 0;

    for (channel_t& ch : channels) {
        ch.left_mask = ch.right_mask = -1;
        ch.algorithm = 0;
        ch.feedback_shift = 31;
        ch.feedback_mask = 0;
        ch.pm_depth = 0;
        ch.ams_shift = 0;
        ch.op1_out[0] = ch.op1_out[1] = 0;
        for (int k = 0; k < 4; ++k)
            ch.f_number[k] = ch.block[k] = ch.key_code[k] = 0;
        ch.steps_stale = 1;
        for (slot_t& slot : ch.slots) {
            slot.phase = 0;
            slot.phase_step = 0;
            slot.env_counter = kEnvEnd;
            slot.env_step = 0;
            slot.env_next = 0;
            slot.env_phase = ENV_RELEASE;
            slot.restart_mask = 0;
        }
    }

    for (auto& bank : regs)
        for (int& r : bank)
            r = -1;

    for (int reg = 0xB6; reg >= 0xB4; --reg) {
        write0(reg, 0xC0);
        write1(reg, 0xC0);
    }
    for (int reg = 0xB2; reg >= 0x22; --reg) {
        write0(reg, 0);
        write1(reg, 0);
    }
    write0(0x2A, 0x80);
}

void Ym2612_Impl::KEY_ON(channel_t& ch, int s)
{
    slot_t& slot = ch.slots[s];
    if (slot.env_phase != ENV_RELEASE)
        return;
    slot.phase = 0;
    // The attack resumes from the present attenuation, unless the mask asks for a fresh start.
    int att = tables.env_curve_tab[slot.env_counter >> 16];
    slot.env_counter = (int)tables.attack_resume_tab[att] & slot.restart_mask;
    slot.restart_mask = -1;
    slot.env_step = slot.attack_step;
    slot.env_next = kDecayStart;
    slot.env_phase = ENV_ATTACK;
}

void Ym2612_Impl::KEY_OFF(channel_t& ch, int s)
{
    slot_t& slot = ch.slots[s];
    if (slot.env_phase == ENV_RELEASE)
        return;
    if (slot.env_counter < kDecayStart) // same attenuation on the decay scale
        slot.env_counter = (tables.env_curve_tab[slot.env_counter >> 16] << 16) + kDecayStart;
    slot.env_step = slot.release_step;
    slot.env_next = kEnvEnd;
    slot.env_phase = ENV_RELEASE;
}

int Ym2612_Impl::YM_SET(int addr, int data)
{
    switch (addr) {
    case 0x22:
        if (data & 8) {
            tables.lfo_step = tables.lfo_step_tab[data & 7];
        } else {
            tables.lfo_step = 0;
            tables.lfo_counter = 0;
        }
        break;
    case 0x24:
    case 0x25: {
        if (addr == 0x24)
            timer_a = (timer_a & 3) | (data << 2);
        else
            timer_a = (timer_a & 0x3FC) | (data & 3);
        int reload = (1024 - timer_a) << 12;
        if (reload != timer_a_reload)
            timer_a_reload = timer_a_count = reload;
        break;
    }
    case 0x26: {
        timer_b = data;
        int reload = (256 - data) << 16;
        if (reload != timer_b_reload)
            timer_b_reload = timer_b_count = reload;
        break;
    }
    case 0x27:
        if ((data ^ mode) & 0x40)
            channels[2].steps_stale = 1;
        status_flags &= (~data >> 4) & (data >> 2);
        mode = data;
        break;
    case 0x28: {
        int c = data & 3;
        if (c == 3)
            break;
        if (data & 4)
            c += 3;
        channel_t& ch = channels[c];
        // Operators 1, 2, 3, 4 live in slots 0, 2, 1, 3.
        static const int kKeySlot[4] = { 0, 2, 1, 3 };
        for (int k = 0; k < 4; ++k) {
            if (data & (0x10 << k))
                KEY_ON(ch, kKeySlot[k]);
            else
                KEY_OFF(ch, kKeySlot[k]);
        }
        break;
    }
    case 0x2B:
        dac_enable = data & 0x80;
        break;
    default:
        break;
    }
    return 0;
}

int Ym2612_Impl::SLOT_SET(int addr, int data)
{
    int c = addr & 3;
    if (c == 3)
        return 1;
    if (addr & 0x100)
        c += 3;
    channel_t& ch = channels[c];
    slot_t& slot = ch.slots[(addr >> 2) & 3];
    const tables_t& t = tables;

    switch (addr & 0xF0) {
    case 0x30:
        slot.multiple = (data & 15) ? 2 * (data & 15) : 1;
        slot.detune_row = t.detune_tab[(data >> 4) & 7];
        ch.steps_stale = 1;
        break;
    case 0x40:
        slot.total_level = data & 0x7F;
        slot.tl_att = slot.total_level << 5;
        break;
    case 0x50: {
        slot.ks_shift = 3 - (data >> 6);
        ch.steps_stale = 1;
        int ar = data & 31;
        slot.attack_rates = ar ? t.attack_rate_tab + 2 * ar : t.zero_rate_tab;
        slot.attack_step = (int)slot.attack_rates[slot.ks_index];
        if (slot.env_phase == ENV_ATTACK)
            slot.env_step = slot.attack_step;
        break;
    }
    case 0x60: {
        slot.am_enable = data & 0x80;
        slot.am_shift = slot.am_enable ? ch.ams_shift : 31;
        int d1r = data & 31;
        slot.decay_rates = d1r ? t.decay_rate_tab + 2 * d1r : t.zero_rate_tab;
        slot.decay_step = (int)slot.decay_rates[slot.ks_index];
        if (slot.env_phase == ENV_DECAY)
            slot.env_step = slot.decay_step;
        break;
    }
    case 0x70: {
        int d2r = data & 31;
        slot.sustain_rates = d2r ? t.decay_rate_tab + 2 * d2r : t.zero_rate_tab;
        slot.sustain_step = (int)slot.sustain_rates[slot.ks_index];
        if (slot.env_phase == ENV_SUSTAIN && slot.env_counter < kEnvEnd)
            slot.env_step = slot.sustain_step;
        break;
    }
    case 0x80:
        slot.sustain_att = (int)t.sustain_tab[data >> 4];
        slot.release_rates = t.decay_rate_tab + 4 * (data & 15) + 2;
        slot.release_step = (int)slot.release_rates[slot.ks_index];
        if (slot.env_phase == ENV_RELEASE && slot.env_counter < kEnvEnd)
            slot.env_step = slot.release_step;
        break;
    case 0x90:
        set_seg(slot, (data & 8) ? (data & 15) : 0);
        break;
    default:
        break;
    }
    return 0;
}

int Ym2612_Impl::CHANNEL_SET(int addr, int data)
{
    int c = addr & 3;
    if (c == 3)
        return 1;
    bool bank1 = addr & 0x100;
    if (bank1)
        c += 3;
    channel_t& ch = channels[c];
    int reg = addr & 0xFC;

    switch (reg) {
    case 0xA0:
        ch.f_number[0] = (ch.f_number[0] & 0x700) + data;
        ch.key_code[0] = (ch.block[0] << 2) | kFkeyTab[ch.f_number[0] >> 7];
        ch.steps_stale = 1;
        break;
    case 0xA4:
        ch.f_number[0] = (ch.f_number[0] & 0xFF) + ((data & 7) << 8);
        ch.block[0] = (data >> 3) & 7;
        ch.key_code[0] = (ch.block[0] << 2) | kFkeyTab[ch.f_number[0] >> 7];
        ch.steps_stale = 1;
        break;
    case 0xA8:
    case 0xAC: {
        // Channel 3's per-operator frequencies exist on port 0 only.
        if (bank1)
            break;
        channel_t& ch3 = channels[2];
        int k = (addr & 3) + 1;
        if (reg == 0xA8) {
            ch3.f_number[k] = (ch3.f_number[k] & 0x700) + data;
        } else {
            ch3.f_number[k] = (ch3.f_number[k] & 0xFF) + ((data & 7) << 8);
            ch3.block[k] = (data >> 3) & 7;
        }
        ch3.key_code[k] = (ch3.block[k] << 2) | kFkeyTab[ch3.f_number[k] >> 7];
        ch3.steps_stale = 1;
        break;
    }
    case 0xB0: {
        if ((data & 7) != ch.algorithm) {
            ch.algorithm = data & 7;
            for (slot_t& slot : ch.slots)
                slot.restart_mask = 0;
        }
        int fb = (data >> 3) & 7;
        ch.feedback_shift = 9 - fb;
        ch.feedback_mask = fb ? -1 : 0;
        break;
    }
    case 0xB4:
        ch.left_mask = -((data >> 7) & 1);
        ch.right_mask = -((data >> 6) & 1);
        ch.ams_shift = kAmsShiftTab[(data >> 4) & 3];
        ch.pm_depth = kPmsDepthTab[data & 7];
        for (slot_t& slot : ch.slots)
            slot.am_shift = slot.am_enable ? ch.ams_shift : 31;
        break;
    default:
        break;
    }
    return 0;
}

void Ym2612_Impl::write0(int addr, int data)
{
    assert(addr >= 0 && addr < 256 && data >= 0 && data < 256);
    addr &= 0xFF; // callers pass bytes; never index past the register file
    data &= 0xFF;
    if (addr < 0x30) {
        regs[0][addr] = data;
        YM_SET(addr, data);
        return;
    }
    if (regs[0][addr] == data)
        return;
    regs[0][addr] = data;
    if (addr < 0xA0)
        SLOT_SET(addr, data);
    else
        CHANNEL_SET(addr, data);
}

void Ym2612_Impl::write1(int addr, int data)
{
    assert(addr >= 0 && addr < 256 && data >= 0 && data < 256);
    addr &= 0xFF; // callers pass bytes; never index past the register file
    data &= 0xFF;
    if (addr < 0x30 || regs[1][addr] == data)
        return;
    regs[1][addr] = data;
    if (addr < 0xA0)
        SLOT_SET(addr + 0x100, data);
    else
        CHANNEL_SET(addr + 0x100, data);
}

void Ym2612_Impl::update_phase_steps(int c)
{
    channel_t& ch = channels[c];
    ch.steps_stale = 0;
    // In channel 3's special mode slots 0, 1, 2, 3 take frequency sets 2, 1, 3, 0.
    bool special = c == 2 && (mode & 0x40);
    int s = special ? 2 : 0;
    for (slot_t& slot : ch.slots) {
        uint32_t base = tables.phase_step_tab[ch.f_number[s]] >> (7 - ch.block[s]);
        int k = ch.key_code[s] >> slot.ks_shift;
        slot.phase_step = (base + (uint32_t)slot.detune_row[ch.key_code[s]]) * (uint32_t)slot.multiple;
        if (k != slot.ks_index) {
            slot.ks_index = k;
            slot.attack_step = (int)slot.attack_rates[k];
            slot.decay_step = (int)slot.decay_rates[k];
            slot.sustain_step = (int)slot.sustain_rates[k];
            slot.release_step = (int)slot.release_rates[k];
            switch (slot.env_phase) {
            case ENV_ATTACK:
                slot.env_step = slot.attack_step;
                break;
            case ENV_DECAY:
                slot.env_step = slot.decay_step;
                break;
            case ENV_SUSTAIN:
                if (slot.env_counter < kEnvEnd)
                    slot.env_step = slot.sustain_step;
                break;
            default:
                if (slot.env_counter < kEnvEnd)
                    slot.env_step = slot.release_step;
                break;
            }
        }
        if (special)
            s = (s ^ 2) ^ (s >> 1);
    }
}

void Ym2612_Impl::run_timer(int pair_count)
{
    while (pair_count > 0) {
        int n = pair_count < 6 ? pair_count : 6;
        pair_count -= n;
        int d = n * timer_step;
        if (mode & 1) {
            timer_a_count -= d;
            if (timer_a_count <= 0) {
                status_flags |= (mode & 4) >> 2;
                // Periods shorter than a step overflow once per step; never let the count drift.
                while (timer_a_count <= 0)
                    timer_a_count += timer_a_reload;
                if (mode & 0x80) {
                    for (int s = 0; s < 4; ++s)
                        KEY_ON(channels[2], s);
                }
            }
        }
        if (mode & 2) {
            timer_b_count -= d;
            if (timer_b_count <= 0) {
                status_flags |= (mode & 8) >> 2;
                while (timer_b_count <= 0)
                    timer_b_count += timer_b_reload;
            }
        }
    }
}

void Ym2612_Impl::run(int pair_count, short* out)
{
    if (pair_count <= 0)
        return;
    if (mode & 3)
        run_timer(pair_count);

    for (int c = 0; c < 6; ++c)
        if (channels[c].steps_stale)
            update_phase_steps(c);

    // Which channels sound is settled once for the whole call.
    channel_t* playing[6];
    int playing_count = 0;
    for (int c = 0; c < 6; ++c) {
        if ((muted_channels >> c) & 1)
            continue;
        if (c == 5 && dac_enable) // the DAC replaces channel 6, which stands still meanwhile
            continue;
        if (carriers_finished(channels[c]))
            continue;
        playing[playing_count++] = &channels[c];
    }
    if (!playing_count) {
        tables.lfo_counter += tables.lfo_step * (uint32_t)pair_count;
        return;
    }

    const tables_t& tab = tables;
    const uint32_t lfo_step = tab.lfo_step;
    bool pm[6];
    op1_lane lanes[6];
    for (int k = 0; k < playing_count; ++k) {
        channel_t& ch = *playing[k];
        pm[k] = lfo_step != 0 && ch.pm_depth != 0; // else the factor is exactly 256/256
        const slot_t& s0 = ch.slots[0];
        op1_lane& l = lanes[k];
        l.newest = ch.op1_out[0];
        l.older = ch.op1_out[1];
        l.phase = s0.phase;
        l.step = l.inc = s0.phase_step;
        l.factor = 256;
        l.fb_shift = ch.feedback_shift;
        l.fb_mask = ch.feedback_mask;
        l.e = blocks[k].e[0];
        l.factors = pm[k] ? blocks[k].factor : nullptr;
        l.m = blocks[k].m;
    }

    int am[kBlockPairs];
    int pm_wave[kBlockPairs];
    while (pair_count > 0) {
        const int n = pair_count < kBlockPairs ? pair_count : kBlockPairs;
        pair_count -= n;

        // The LFO of this block, shared by every channel.
        uint32_t c = tables.lfo_counter + lfo_step;
        const int* am_block = nullptr;
        int am_still = tab.lfo_am_tab[(c >> kLfoIndexShift) & 0x3FF];
        if (lfo_step) {
            for (int i = 0; i < n; ++i) {
                unsigned index = ((c + i * lfo_step) >> kLfoIndexShift) & 0x3FF;
                am[i] = tab.lfo_am_tab[index];
                pm_wave[i] = tab.lfo_pm_tab[index];
            }
            am_block = am;
        }

        for (int k = 0; k < playing_count; ++k) {
            channel_t& ch = *playing[k];
            block_t& b = blocks[k];
            envelope_block(tab, ch.slots[0], am_block, am_still, n, b.e[0]);
            envelope_block(tab, ch.slots[2], am_block, am_still, n, b.e[1]);
            envelope_block(tab, ch.slots[1], am_block, am_still, n, b.e[2]);
            envelope_block(tab, ch.slots[3], am_block, am_still, n, b.e[3]);
            if (pm[k])
                for (int i = 0; i < n; ++i)
                    b.factor[i] = ((pm_wave[i] * ch.pm_depth) >> 10) + 256;
        }

        run_operator1(tab, lanes, playing_count, n);

        std::memset(mix, 0, sizeof(int) * 2 * n);
        for (int k = 0; k < playing_count; ++k)
            kUpdateChan[playing[k]->algorithm](tab, *playing[k], blocks[k], pm[k], mix, n);

        // The channels are summed in 32 bits and the sum clipped once, as a mixer would.
        for (int i = 0; i < 2 * n; ++i) {
            int v = out[i] + mix[i];
            out[i] = (short)(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
        }
        out += 2 * n;
        tables.lfo_counter += lfo_step * (uint32_t)n;
    }

    for (int k = 0; k < playing_count; ++k) {
        channel_t& ch = *playing[k];
        ch.op1_out[0] = lanes[k].newest;
        ch.op1_out[1] = lanes[k].older;
        ch.slots[0].phase = lanes[k].phase;
    }
}

Ym2612_Emu::~Ym2612_Emu() { delete core; }

vorple_err_t Ym2612_Emu::set_rate(double sample_rate, double clock_rate)
{
    if (!(sample_rate > 0) || !std::isfinite(sample_rate))
        return "YM2612 sample rate must be above zero";
    if (!(clock_rate > sample_rate) || !std::isfinite(clock_rate))
        return "YM2612 clock must be above its sample rate";
    if (clock_rate / sample_rate / 144.0 > kMaxRatio)
        return "YM2612 sample rate is too low for its clock";

    if (!core) {
        core = new (std::nothrow) Ym2612_Impl;
        if (!core)
            return "Out of memory";
        core->muted_channels = 0;
    }
    core->clear_state();
    core->set_rate(sample_rate, clock_rate);
    return nullptr;
}

void Ym2612_Emu::reset()
{
    assert(core);
    if (core)
        core->reset();
}

void Ym2612_Emu::mute_voices(int mask)
{
    if (core)
        core->muted_channels = mask;
}

void Ym2612_Emu::write0(int addr, int data)
{
    assert(core);
    if (core)
        core->write0(addr, data);
}

void Ym2612_Emu::write1(int addr, int data)
{
    assert(core);
    if (core)
        core->write1(addr, data);
}

void Ym2612_Emu::run(int pair_count, short* out)
{
    assert(core);
    if (core)
        core->run(pair_count, out);
}
