#include "emu/OPLL_core.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

// Envelope bookkeeping inlines into the block code; the rare state changes stay out of its way.
#if defined(__GNUC__)
#define OPLL_HOT __attribute__((always_inline))
#define OPLL_COLD __attribute__((noinline, cold))
#else
#define OPLL_HOT
#define OPLL_COLD
#endif

namespace {

constexpr double kPi = 3.14159265358979323846;

// The chip computes one sample every 72 input clocks.
constexpr uint64_t kClocksPerSample = 72;
// Rate for which step values need no conversion (3,579,545 Hz / 72, rounded).
constexpr uint64_t kNativeRate = 49716;
// Envelope positions: 7-bit level in the top of a 22-bit fraction.
constexpr int kEnvShift = 15;
constexpr uint64_t kEnvEnd = uint64_t(1) << 22;
// Interpolation time unit: a full sample period is T / rate.
constexpr uint64_t kInterpolationTime = ~uint64_t(0) - ((uint64_t(1) << 31) - 1);

constexpr int kSets = 3;
constexpr int kDumpsPerSet = 19;

// Bytes 0-7 of each instrument dump (bytes 8-15 are always 0). Dump 0 is the user instrument,
// 1-15 the built-in instruments, 16 bass drum, 17 hi-hat / snare, 18 tom-tom / top cymbal.
const uint8_t kPatchDumps[kSets][kDumpsPerSet][8] = {
    {   // STANDARD
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
        {0x71, 0x61, 0x1E, 0x17, 0xD0, 0x78, 0x00, 0x17},
        {0x13, 0x41, 0x1A, 0x0D, 0xD8, 0xF7, 0x23, 0x13},
        {0x13, 0x01, 0x99, 0x00, 0xF2, 0xC4, 0x21, 0x23},
        {0x11, 0x61, 0x0E, 0x07, 0x8D, 0x64, 0x70, 0x27},
        {0x32, 0x21, 0x1E, 0x06, 0xE1, 0x76, 0x01, 0x28},
        {0x31, 0x22, 0x16, 0x05, 0xE0, 0x71, 0x00, 0x18},
        {0x21, 0x61, 0x1D, 0x07, 0x82, 0x81, 0x11, 0x07},
        {0x33, 0x21, 0x2D, 0x13, 0xB0, 0x70, 0x00, 0x07},
        {0x61, 0x61, 0x1B, 0x06, 0x64, 0x65, 0x10, 0x17},
        {0x41, 0x61, 0x0B, 0x18, 0x85, 0xF0, 0x81, 0x07},
        {0x33, 0x01, 0x83, 0x11, 0xEA, 0xEF, 0x10, 0x04},
        {0x17, 0xC1, 0x24, 0x07, 0xF8, 0xF8, 0x22, 0x12},
        {0x61, 0x50, 0x0C, 0x05, 0xD2, 0xF5, 0x40, 0x42},
        {0x01, 0x01, 0x55, 0x03, 0xE9, 0x90, 0x03, 0x02},
        {0x41, 0x41, 0x89, 0x03, 0xF1, 0xE4, 0xC0, 0x13},
        {0x01, 0x01, 0x18, 0x0F, 0xDF, 0xF8, 0x6A, 0x6D},
        {0x01, 0x01, 0x00, 0x00, 0xC8, 0xD8, 0xA7, 0x68},
        {0x05, 0x01, 0x00, 0x00, 0xF8, 0xAA, 0x59, 0x55},
    },
    {   // OPLL-X
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
        {0x61, 0x61, 0x1B, 0x07, 0x94, 0x5F, 0x10, 0x06},
        {0x93, 0xB1, 0x51, 0x04, 0xF3, 0xF2, 0x70, 0xFB},
        {0x41, 0x21, 0x11, 0x85, 0xF2, 0xF2, 0x70, 0x75},
        {0x93, 0xB2, 0x28, 0x07, 0xF3, 0xF2, 0x70, 0xB4},
        {0x72, 0x31, 0x97, 0x05, 0x51, 0x6F, 0x60, 0x09},
        {0x13, 0x30, 0x18, 0x06, 0xF7, 0xF4, 0x50, 0x85},
        {0x51, 0x31, 0x1C, 0x07, 0x51, 0x71, 0x20, 0x26},
        {0x41, 0xF4, 0x1B, 0x07, 0x74, 0x34, 0x00, 0x06},
        {0x50, 0x30, 0x4D, 0x03, 0x42, 0x65, 0x20, 0x06},
        {0x40, 0x20, 0x10, 0x85, 0xF3, 0xF5, 0x20, 0x04},
        {0x61, 0x61, 0x1B, 0x07, 0xC5, 0x96, 0xF3, 0xF6},
        {0xF9, 0xF1, 0xDC, 0x00, 0xF5, 0xF3, 0x77, 0xF2},
        {0x60, 0xA2, 0x91, 0x03, 0x94, 0xC1, 0xF7, 0xF7},
        {0x30, 0x30, 0x17, 0x06, 0xF3, 0xF1, 0xB7, 0xFC},
        {0x31, 0x36, 0x0D, 0x05, 0xF2, 0xF4, 0x27, 0x9C},
        {0x01, 0x01, 0x18, 0x0F, 0xDF, 0xF8, 0x6A, 0x6D},
        {0x01, 0x01, 0x00, 0x00, 0xC8, 0xD8, 0xA7, 0x48},
        {0x05, 0x01, 0x00, 0x00, 0xF8, 0xAA, 0x59, 0x55},
    },
    {   // OPLL-B
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
        {0x62, 0x21, 0x1A, 0x07, 0xF0, 0x6F, 0x00, 0x16},
        {0x00, 0x10, 0x44, 0x02, 0xF6, 0xF4, 0x54, 0x23},
        {0x03, 0x01, 0x97, 0x04, 0xF3, 0xF3, 0x13, 0xF3},
        {0x01, 0x61, 0x0A, 0x0F, 0xFA, 0x64, 0x70, 0x17},
        {0x22, 0x21, 0x1E, 0x06, 0xF0, 0x76, 0x00, 0x28},
        {0x00, 0x61, 0x8A, 0x0E, 0xC0, 0x61, 0x00, 0x07},
        {0x21, 0x61, 0x1B, 0x07, 0x84, 0x80, 0x17, 0x17},
        {0x37, 0x32, 0xC9, 0x01, 0x66, 0x64, 0x40, 0x28},
        {0x01, 0x21, 0x06, 0x03, 0xA5, 0x71, 0x51, 0x07},
        {0x06, 0x11, 0x5E, 0x07, 0xF3, 0xF2, 0xF6, 0x11},
        {0x00, 0x20, 0x18, 0x06, 0xF5, 0xF3, 0x20, 0x26},
        {0x97, 0x41, 0x20, 0x07, 0xFF, 0xF4, 0x22, 0x22},
        {0x65, 0x61, 0x15, 0x00, 0xF7, 0xF3, 0x16, 0xF4},
        {0x01, 0x31, 0x0E, 0x07, 0xFA, 0xF3, 0xFF, 0xFF},
        {0x48, 0x61, 0x09, 0x07, 0xF1, 0x94, 0xF0, 0xF5},
        {0x07, 0x21, 0x14, 0x00, 0xEE, 0xF8, 0xFF, 0xF8},
        {0x01, 0x31, 0x00, 0x00, 0xF8, 0xF7, 0xF8, 0xF7},
        {0x25, 0x11, 0x00, 0x00, 0xF8, 0xFA, 0xF8, 0x55},
    },
};

// Frequency multiplier by `multi`, doubled so that multi 0 (x 1/2) stays an integer.
const uint64_t kMultiplier[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};

// Key-scale attenuation in dB by the top four F-number bits, for block 7.
const double kKeyScaleBase[16] = {0,     18,    24,    27.75, 30,   32.25, 33.75, 35.25,
                                  36,    37.5,  38.25, 39,    39.75, 40.5, 41.25, 42};

// Slots of the rhythm sounds.
constexpr int kSlotBdMod = 12;
constexpr int kSlotBdCar = 13;
constexpr int kSlotHh = 14;
constexpr int kSlotSd = 15;
constexpr int kSlotTom = 16;
constexpr int kSlotCym = 17;
constexpr int kRhythmBit = 0x20;

const __OPLL_PATCH kNullPatch = {};

// Where the decay ends, in env_pos units, by sustain level: 3 dB steps, but 48 dB for sl 15.
const uint64_t kSustainEnd[16] = {0x000000, 0x040000, 0x080000, 0x0C0000, 0x100000, 0x140000, 0x180000, 0x1C0000,
                                  0x200000, 0x240000, 0x280000, 0x2C0000, 0x300000, 0x340000, 0x380000, 0x400000};

} // namespace

// Tables that depend on nothing: built once for the whole process and never changed.
struct Opll_tables {
    int64_t vib_tab[256];
    int64_t am_tab[256];
    int16_t db_to_lin[1024];
    int16_t attack_curve[128];
    uint16_t level_key_tab[16][8][64][4];
    uint8_t rate_key_tab[2][8][2];
    uint16_t sine_full[512];
    uint16_t sine_half[512];
    // Both waves repeated over [-1024, 1536): a modulator's phase plus its feedback offset
    // (at most 4 x 255 either way) indexes them without wrapping. [0] full, [1] half.
    uint16_t wave_spread[2][2560];
    __OPLL_PATCH rom_patches[kSets][38];
};

namespace {

// Triangle between -1 and 1 with the phase of a sine.
double saw(double x)
{
    if (x <= kPi / 2)
        return 2 * x / kPi;
    if (x <= 3 * kPi / 2)
        return 2 - 2 * x / kPi;
    return 2 * x / kPi - 4;
}

uint16_t lin2db(double d)
{
    if (d == 0)
        return 255;
    const int64_t db = -static_cast<int64_t>(20 * std::log10(d) / 0.1875);
    return static_cast<uint16_t>(db < 255 ? db : 255);
}

void build_tables(Opll_tables& t)
{
    for (int i = 0; i < 256; ++i) {
        const double x = saw(2 * kPi * i / 256);
        t.vib_tab[i] = static_cast<int64_t>(256 * std::pow(2.0, 13.75 * x / 1200));
        t.am_tab[i] = static_cast<int64_t>(13 * (1 + x));
    }
    for (int i = 0; i < 512; ++i) {
        const int16_t v = i < 256 ? static_cast<int16_t>(255 * std::pow(10.0, -0.1875 * i / 20)) : 0;
        t.db_to_lin[i] = v;
        t.db_to_lin[512 + i] = static_cast<int16_t>(-v);
    }
    t.attack_curve[0] = 127;
    for (int i = 1; i < 128; ++i)
        t.attack_curve[i] = static_cast<int16_t>(127 - 127 * std::log(i) / std::log(127.0));
    for (int f = 0; f < 16; ++f) {
        for (int b = 0; b < 8; ++b) {
            const int64_t x = static_cast<int64_t>(kKeyScaleBase[f] - 6.0 * (7 - b));
            for (int tl = 0; tl < 64; ++tl) {
                for (int k = 0; k < 4; ++k) {
                    int64_t v = 2 * tl;
                    if (k != 0 && x > 0)
                        v += static_cast<int64_t>((x >> (3 - k)) / 0.375);
                    t.level_key_tab[f][b][tl][k] = static_cast<uint16_t>(v);
                }
            }
        }
    }
    for (int h = 0; h < 2; ++h) {
        for (int b = 0; b < 8; ++b) {
            t.rate_key_tab[h][b][1] = static_cast<uint8_t>((b << 1) + h);
            t.rate_key_tab[h][b][0] = static_cast<uint8_t>(b >> 1);
        }
    }
    for (int i = 0; i < 128; ++i) {
        const uint16_t v = lin2db(std::sin(2 * kPi * i / 512));
        t.sine_full[i] = v;
        t.sine_full[255 - i] = v;
    }
    for (int i = 0; i < 256; ++i)
        t.sine_full[256 + i] = static_cast<uint16_t>(t.sine_full[i] + 512);
    for (int i = 0; i < 512; ++i)
        t.sine_half[i] = i < 256 ? t.sine_full[i] : t.sine_full[0];
    for (int i = 0; i < 2560; ++i) {
        t.wave_spread[0][i] = t.sine_full[i & 511];
        t.wave_spread[1][i] = t.sine_half[i & 511];
    }
    for (int set = 0; set < kSets; ++set) {
        for (int n = 0; n < kDumpsPerSet; ++n) {
            uint8_t dump[16] = {};
            std::memcpy(dump, kPatchDumps[set][n], 8);
            OPLL_dump2patch(dump, &t.rom_patches[set][2 * n]);
        }
    }
}

const Opll_tables& shared_tables()
{
    // Function-local: built on first use, thread-safe, never rebuilt.
    static const Opll_tables* tables = [] {
        Opll_tables* t = new Opll_tables(); // zeroed: dumps never set a carrier's tl and fb
        build_tables(*t);
        return t;
    }();
    return *tables;
}

double rate_adjust(const OPLL_core* core, double v)
{
    // Only quality mode renders at the chip's own rate; a plain output rate of 49716 Hz
    // with another clock still needs converting.
    if (core->table_rate == kNativeRate && core->quality)
        return v;
    return std::trunc(v * static_cast<double>(core->clock) / 72 / static_cast<double>(core->table_rate) + 0.5);
}

// Rebuilds the step tables of the core for its clock and the given rate.
void build_rate_tables(OPLL_core* core, uint64_t rate)
{
    core->table_rate = rate;
    for (int a = 0; a < 16; ++a) {
        for (int k = 0; k < 16; ++k) {
            const int l = k & 3;
            int r = a + (k >> 2);
            if (r > 15)
                r = 15;
            core->attack_step_tab[a][k] =
                (a == 0 || a == 15) ? 0
                                    : static_cast<uint64_t>(rate_adjust(core, double(uint64_t(3 * (l + 4)) << (r + 1))));
            core->decay_step_tab[a][k] =
                a == 0 ? 0 : static_cast<uint64_t>(rate_adjust(core, double(uint64_t(l + 4) << (r - 1))));
        }
    }
    const double chip_rate = static_cast<double>(core->clock / kClocksPerSample);
    core->vib_step = static_cast<uint64_t>(rate_adjust(core, 6.4 * 65536 / chip_rate));
    core->am_step = static_cast<uint64_t>(rate_adjust(core, 3.6413 * 65536 / chip_rate));
}

// --- slot refresh -------------------------------------------------------------------------

void refresh_phase(const OPLL_core* core, opll_slot& s)
{
    const uint64_t v = ((uint64_t(s.f_number) * kMultiplier[s.patch->multi]) << s.block) >> 2;
    s.phase_step = static_cast<uint64_t>(rate_adjust(core, double(v)));
}

void refresh_level(const OPLL_core* core, opll_slot& s)
{
    const uint64_t t = s.is_carrier ? uint64_t(s.volume) : s.patch->tl;
    s.level_att = core->tables->level_key_tab[s.f_number >> 5][s.block][t][s.patch->ksl];
}

void refresh_rate_key(const OPLL_core* core, opll_slot& s)
{
    s.rate_key = core->tables->rate_key_tab[s.f_number >> 8][s.block][s.patch->ksr];
}

void refresh_wave(const OPLL_core* core, opll_slot& s)
{
    s.wave = s.patch->wave ? core->tables->sine_half : core->tables->sine_full;
}

// The envelope position at which the slot's state must change: the sample loop adds the step
// and compares with this alone. Sustain and release end once the position before the step has
// reached 128 (48 dB); sustain-hold ends only when its patch turned percussive.
OPLL_HOT inline void refresh_env_limit(opll_slot& s)
{
    const __OPLL_PATCH& p = *s.patch;
    switch (s.env_state) {
    case OPLL_ATTACK:
        s.env_limit = p.ar == 15 ? 0 : kEnvEnd;
        break;
    case OPLL_DECAY:
        s.env_limit = kSustainEnd[p.sl];
        break;
    case OPLL_SUSTAIN_HOLD:
        s.env_limit = p.eg_type ? ~uint64_t(0) : 0;
        break;
    case OPLL_SUSTAIN:
    case OPLL_RELEASE:
        s.env_limit = kEnvEnd + s.env_step;
        break;
    default:
        s.env_limit = ~uint64_t(0);
        break;
    }
}

OPLL_HOT inline void refresh_env_step(const OPLL_core* core, opll_slot& s)
{
    const __OPLL_PATCH& p = *s.patch;
    switch (s.env_state) {
    case OPLL_ATTACK:
        s.env_step = core->attack_step_tab[p.ar][s.rate_key];
        break;
    case OPLL_DECAY:
        s.env_step = core->decay_step_tab[p.dr][s.rate_key];
        break;
    case OPLL_SUSTAIN:
        s.env_step = core->decay_step_tab[p.rr][s.rate_key];
        break;
    case OPLL_RELEASE:
        if (s.sustain)
            s.env_step = core->decay_step_tab[5][s.rate_key];
        else if (p.eg_type)
            s.env_step = core->decay_step_tab[p.rr][s.rate_key];
        else
            s.env_step = core->decay_step_tab[7][s.rate_key];
        break;
    default: // sustain-hold, finished
        s.env_step = 0;
        break;
    }
    refresh_env_limit(s);
}

// Everything the sample loop takes from the slot's patch, copied into the slot: called whenever
// a slot points to another patch or a patch changes.
void sync_slot(opll_slot& s)
{
    s.vib_on = s.patch->vib;
    s.am_mask = 0 - s.patch->am;
    // Feedback 0 is off; otherwise the mean of the last two outputs is scaled by 2^(fb - 5):
    // x 2^(fb + 2) / 2^7, which rounds down exactly as 4x >> (7 - fb) does.
    s.fb_mul = s.patch->fb ? int64_t(4) << s.patch->fb : 0;
    refresh_env_limit(s);
}

void sync_patch_cache(OPLL_core* core)
{
    for (opll_slot& s : core->slots)
        sync_slot(s);
}

void refresh_slot(const OPLL_core* core, opll_slot& s)
{
    refresh_phase(core, s);
    refresh_level(core, s);
    refresh_rate_key(core, s);
    refresh_wave(core, s);
    refresh_env_step(core, s);
}

// --- slot and channel events --------------------------------------------------------------

void slot_key_on(const OPLL_core* core, opll_slot& s, bool keep_phase = false)
{
    s.env_state = OPLL_ATTACK;
    s.env_pos = 0;
    if (!keep_phase)
        s.phase = 0;
    refresh_env_step(core, s);
}

void slot_key_off(const OPLL_core* core, opll_slot& s)
{
    // Continue the release from the loudness the attack had reached.
    if (s.env_state == OPLL_ATTACK)
        s.env_pos = uint64_t(core->tables->attack_curve[s.env_pos >> kEnvShift]) << kEnvShift;
    s.env_state = OPLL_RELEASE;
    refresh_env_step(core, s);
}

void slot_finish(const OPLL_core* core, opll_slot& s)
{
    s.env_state = OPLL_FINISHED;
    refresh_env_step(core, s);
}

void channel_key_on(OPLL_core* core, int c)
{
    if (!core->key_flags[2 * c])
        slot_key_on(core, core->slots[2 * c]);
    if (!core->key_flags[2 * c + 1])
        slot_key_on(core, core->slots[2 * c + 1]);
    core->channel_keyed[c] = 1;
}

// Only the carrier is released: the modulator's envelope runs on.
void channel_key_off(OPLL_core* core, int c)
{
    if (core->key_flags[2 * c + 1])
        slot_key_off(core, core->slots[2 * c + 1]);
    core->channel_keyed[c] = 0;
}

void set_instrument(OPLL_core* core, int c, int64_t n)
{
    core->channel_patch[c] = n;
    core->slots[2 * c].patch = &core->patches[2 * n];
    core->slots[2 * c + 1].patch = &core->patches[2 * n + 1];
    sync_slot(core->slots[2 * c]);
    sync_slot(core->slots[2 * c + 1]);
    // A melody instrument plays its modulator as a modulator, whatever rhythm mode left behind.
    if (n <= 15)
        core->slots[2 * c].is_carrier = 0;
}

void update_key_flags(OPLL_core* core)
{
    for (int c = 0; c < 9; ++c)
        core->key_flags[2 * c] = core->key_flags[2 * c + 1] = core->regs[0x20 + c] & 0x10;
    const uint8_t r = core->regs[0x0E];
    if (r & kRhythmBit) {
        core->key_flags[kSlotBdMod] |= (r >> 4) & 1;
        core->key_flags[kSlotBdCar] |= (r >> 4) & 1;
        core->key_flags[kSlotSd] |= (r >> 3) & 1;
        core->key_flags[kSlotHh] |= r & 1;
        core->key_flags[kSlotTom] |= (r >> 2) & 1;
        core->key_flags[kSlotCym] |= (r >> 1) & 1;
    }
}

// Channels 6-8 enter or leave their rhythm instruments.
void update_rhythm_mode(OPLL_core* core)
{
    const bool rhythm = core->regs[0x0E] & kRhythmBit;
    opll_slot* s = core->slots;

    if (core->channel_patch[6] & 16) {
        if (!core->key_flags[kSlotBdCar] && !rhythm) {
            slot_finish(core, s[12]);
            slot_finish(core, s[13]);
            set_instrument(core, 6, core->regs[0x36] >> 4);
        }
    } else if (rhythm) {
        set_instrument(core, 6, 16);
        slot_finish(core, s[12]);
        slot_finish(core, s[13]);
    }

    for (int c = 7; c <= 8; ++c) {
        opll_slot& mod = s[2 * c];
        opll_slot& car = s[2 * c + 1];
        if (core->channel_patch[c] & 16) {
            const bool both_keyed = core->key_flags[2 * c] && core->key_flags[2 * c + 1];
            if (!both_keyed && !rhythm) {
                mod.is_carrier = 0;
                slot_finish(core, mod);
                slot_finish(core, car);
                set_instrument(core, c, core->regs[0x30 + c] >> 4);
            }
        } else if (rhythm) {
            set_instrument(core, c, 10 + c); // pairs 17 and 18
            mod.is_carrier = 1;
            slot_finish(core, mod);
            slot_finish(core, car);
        }
    }
}

// Applies `fn` to the modulator (carrier = false) or carrier slot of every channel on the user instrument.
template <class Fn>
void for_user_slots(OPLL_core* core, bool carrier, Fn fn)
{
    for (int c = 0; c < 9; ++c) {
        if (core->channel_patch[c] == 0)
            fn(core->slots[2 * c + (carrier ? 1 : 0)]);
    }
}

void write_operator_flags(OPLL_core* core, bool carrier, uint64_t data)
{
    __OPLL_PATCH& p = core->patches[carrier ? 1 : 0];
    p.am = (data >> 7) & 1;
    p.vib = (data >> 6) & 1;
    p.eg_type = (data >> 5) & 1;
    p.ksr = (data >> 4) & 1;
    p.multi = data & 15;
    for_user_slots(core, carrier, [core](opll_slot& s) {
        refresh_phase(core, s);
        refresh_rate_key(core, s);
        refresh_env_step(core, s);
    });
}

void write_envelope(OPLL_core* core, bool carrier, uint64_t& hi, uint64_t& lo, uint64_t data)
{
    hi = (data >> 4) & 15;
    lo = data & 15;
    for_user_slots(core, carrier, [core](opll_slot& s) { refresh_env_step(core, s); });
}

// --- rendering ----------------------------------------------------------------------------

// The envelope reached its slot's limit: the state changes. Returns the level of this sample.
OPLL_COLD uint64_t env_transition(const OPLL_core* core, opll_slot& s, uint64_t e)
{
    const __OPLL_PATCH& p = *s.patch;
    switch (s.env_state) {
    case OPLL_ATTACK:
        e = 0;
        s.env_pos = 0;
        s.env_state = OPLL_DECAY;
        break;
    case OPLL_DECAY:
        s.env_pos = kSustainEnd[p.sl];
        s.env_state = p.eg_type ? OPLL_SUSTAIN_HOLD : OPLL_SUSTAIN;
        break;
    case OPLL_SUSTAIN_HOLD:
        s.env_state = OPLL_SUSTAIN;
        break;
    default: // sustain, release
        s.env_state = OPLL_FINISHED;
        e = 127;
        break;
    }
    refresh_env_step(core, s);
    return e;
}

// Samples rendered per pass: each slot runs through a whole block while its values sit in
// registers.
constexpr int kBlock = 128;

// A slot's attenuation, added to the wave's value to index db_to_lin: envelope, level and
// tremolo in 0.1875 dB steps, odd multiples from 3 up. From 252 up the slot is silent: 256
// lands every wave value in a run of zeros.
constexpr uint32_t kSilent = 256;

template <class Int>
inline uint32_t attenuation(Int sum)
{
    return sum >= 252 ? kSilent : static_cast<uint32_t>(sum | 3);
}

// One slot through a block: its phase (wave index) and attenuation at every sample.
struct Slot_block {
    uint32_t phase[kBlock];
    uint32_t att[kBlock];
};

// What the LFOs and the noise generator give every slot through a block.
struct Lfo_block {
    int32_t am[kBlock]; // tremolo attenuation
    bool noise[kBlock];
    // The vibrato factor changes every few dozen samples: factor[r] holds over samples
    // [start[r], start[r + 1]).
    int runs;
    int start[kBlock + 1];
    uint32_t factor[kBlock];
};

// How many of the next m samples the envelope steps through before the one that reaches its limit.
inline int samples_before_limit(const opll_slot& s, int m)
{
    if (s.env_pos >= s.env_limit)
        return 0;
    const uint64_t distance = s.env_limit - s.env_pos;
    if (s.env_step == 0 || distance > s.env_step * uint64_t(m))
        return m;
    return int((distance + s.env_step - 1) / s.env_step) - 1;
}

// Attenuations of samples [i, end), in which the envelope changes no state. Int is wide enough
// for every position passed; signed, so that the loop compiles to plain vector compares.
template <class Int, bool attack, bool tremolo>
void envelope_run(const Opll_tables& t, opll_slot& s, int i, int end, const int32_t* am, uint32_t* att)
{
    Int pos = static_cast<Int>(s.env_pos);
    const Int step = static_cast<Int>(s.env_step);
    const Int level = static_cast<Int>(2 * s.level_att);
    for (int j = i; j < end; ++j) {
        // The level of a sample comes from the position before the step.
        const Int e = attack ? Int(t.attack_curve[pos >> kEnvShift]) : pos >> kEnvShift;
        const Int sum = 2 * e + level + (tremolo ? am[j] : 0);
        att[j] = static_cast<uint32_t>(sum >= 252 ? Int(kSilent) : sum | 3);
        pos += step;
    }
    s.env_pos += uint64_t(end - i) * s.env_step;
}

template <bool attack, bool tremolo>
void envelope_run(const Opll_tables& t, opll_slot& s, int i, int end, const int32_t* am, uint32_t* att)
{
    // Below the limit a position stays under 2^23 (and steps are far smaller) except at
    // extreme clock-to-rate ratios: 32 bits serve, and let the loop run four samples at a time.
    if (s.env_pos + uint64_t(end - i) * s.env_step < (uint64_t(1) << 31))
        envelope_run<int32_t, attack, tremolo>(t, s, i, end, am, att);
    else
        envelope_run<int64_t, attack, tremolo>(t, s, i, end, am, att);
}

// Attenuations of the block's n samples, stepping the envelope through its state changes.
// Returns how many samples pass before the slot is finished (n if it is not).
int run_envelope(const OPLL_core* core, const Opll_tables& t, opll_slot& s, int n, const int32_t* am,
                 uint32_t* att)
{
    const bool tremolo = s.am_mask != 0;
    int i = 0;
    while (s.env_state != OPLL_FINISHED) {
        const int end = i + samples_before_limit(s, n - i);
        if (s.env_state == OPLL_ATTACK)
            tremolo ? envelope_run<true, true>(t, s, i, end, am, att) : envelope_run<true, false>(t, s, i, end, am, att);
        else
            tremolo ? envelope_run<false, true>(t, s, i, end, am, att) : envelope_run<false, false>(t, s, i, end, am, att);
        i = end;
        if (i == n)
            return n;
        // The sample that reaches the limit.
        uint64_t e = s.env_pos >> kEnvShift;
        if (s.env_state == OPLL_ATTACK)
            e = uint64_t(t.attack_curve[e]);
        s.env_pos += s.env_step;
        e = env_transition(core, s, e);
        att[i] = attenuation(2 * (e + s.level_att) + (uint64_t(am[i]) & s.am_mask));
        if (s.env_state == OPLL_FINISHED)
            break;
        ++i;
    }
    std::fill(att + i, att + n, kSilent);
    return i;
}

// Phase indices of samples [i, end) for an advance of d per sample.
inline void phase_run(uint32_t& phase, uint32_t d, int i, int end, uint32_t* phase_out)
{
    // Only the low 18 bits count, so the sum may run on unmasked.
    uint32_t p = phase;
    for (int j = i; j < end; ++j) {
        p += d;
        phase_out[j] = (p & 0x3FFFF) >> 9;
    }
    phase = p;
}

// The slot's phase through `steps` samples (the rest of the n keep the last value).
void run_phase(opll_slot& s, int steps, int n, const Lfo_block& lfo, uint32_t* phase_out)
{
    uint32_t phase = static_cast<uint32_t>(s.phase);
    // The advance is phase_step x factor / 256 and only its low 18 bits count: 32-bit
    // products give them exactly.
    const uint32_t step = static_cast<uint32_t>(s.phase_step);
    if (!s.vib_on) {
        phase_run(phase, step, 0, steps, phase_out);
    } else {
        for (int r = 0; r < lfo.runs && lfo.start[r] < steps; ++r)
            phase_run(phase, (step * lfo.factor[r]) >> 8, lfo.start[r], std::min(lfo.start[r + 1], steps), phase_out);
    }
    s.phase = phase & 0x3FFFF;
    s.phase_out = s.phase >> 9;
    std::fill(phase_out + steps, phase_out + n, static_cast<uint32_t>(s.phase_out));
}

inline bool resting(const opll_slot& s)
{
    return s.env_state == OPLL_FINISHED && s.env_pos >= kEnvEnd;
}

// Phase and envelope of one slot through the block. Returns how many samples pass before the
// slot is finished. `may_rest`: the slot's phase is of no use once it has faded out (every slot
// but the hi-hat and the cymbal, which keep their phase through a key-on and lend it to each
// other), so it stops there until a key-on restarts it. A slot cut off by rhythm mode while still
// loud keeps turning: a key-off brings it back in release.
template <bool may_rest>
int run_slot(const OPLL_core* core, const Opll_tables& t, opll_slot& s, int n, const Lfo_block& lfo, Slot_block& b)
{
    const bool was_finished = s.env_state == OPLL_FINISHED;
    const bool rests = may_rest && resting(s);
    const int live = run_envelope(core, t, s, n, lfo.am, b.att);
    int steps = n;
    if (may_rest && rests)
        steps = 0;
    else if (may_rest && !was_finished && live < n)
        steps = live + 1; // the sample that faded out still turned the phase
    run_phase(s, steps, n, lfo, b.phase);
    s.env_out = b.att[n - 1] == kSilent ? 255 : uint64_t(b.att[n - 1]);
    return live;
}

// Output sources of the stereo renderer: 0-8 the channels, then the five rhythm sounds.
enum { kPanBd = 9, kPanHh = 10, kPanSd = 11, kPanTom = 12, kPanCym = 13 };

// A channel whose pair of slots has run through the block, waiting for its output.
struct Pair_job {
    int channel;
    bool drum; // channel 6 as the bass drum
    int live;  // samples before the carrier finishes
    opll_slot* mod;
    opll_slot* car;
    const Slot_block* blocks; // the modulator's, then the carrier's
};

// Outputs of G channels side by side through samples [from, to), each handed to
// emit(sample, index in jobs, value). Feedback makes each modulator a long chain of dependent
// lookups; running several channels at once gives the processor other work while it waits on
// each chain.
template <int G, class Emit>
void run_pairs(const Opll_tables& t, Pair_job* const* jobs, int from, int to, Emit emit)
{
    const int16_t* lin = t.db_to_lin;
    int64_t fb[G], m0[G], m1[G], fb_mul[G], c1[G];
    const uint16_t* mod_wave[G];
    const uint16_t* car_wave[G];
    const Slot_block* b[G];
    for (int g = 0; g < G; ++g) {
        const opll_slot& mod = *jobs[g]->mod;
        const opll_slot& car = *jobs[g]->car;
        fb[g] = mod.fb_memory;
        m0[g] = mod.out_hist[0];
        m1[g] = mod.out_hist[1];
        fb_mul[g] = mod.fb_mul;
        mod_wave[g] = t.wave_spread[mod.wave == t.sine_half ? 1 : 0] + 1024;
        car_wave[g] = car.wave;
        c1[g] = car.out_hist[1];
        b[g] = jobs[g]->blocks;
    }
    for (int i = from; i < to; ++i) {
        for (int g = 0; g < G; ++g) {
            // Modulator: self-feedback from the mean of its last two outputs, which is also its
            // result.
            const int64_t fm = (fb[g] * fb_mul[g]) >> 7;
            const int64_t o = lin[mod_wave[g][int64_t(b[g][0].phase[i]) + fm] + b[g][0].att[i]];
            fb[g] = (m0[g] + o) >> 1;
            m1[g] = m0[g];
            m0[g] = o;
            // Carrier: its result is the mean of its last two outputs.
            const int64_t c0 = lin[car_wave[g][(b[g][1].phase[i] + uint32_t(fb[g] * 8)) & 511] + b[g][1].att[i]];
            c1[g] = (c1[g] + c0) >> 1;
            emit(i, g, c1[g]);
        }
    }
    for (int g = 0; g < G; ++g) {
        opll_slot& mod = *jobs[g]->mod;
        opll_slot& car = *jobs[g]->car;
        mod.fb_memory = fb[g];
        mod.out_hist[0] = m0[g];
        mod.out_hist[1] = m1[g];
        car.out_hist[1] = c1[g];
        // The carrier's last output, worked out again rather than carried through the loop.
        if (to > from) {
            const int last = to - 1;
            car.out_hist[0] = lin[car_wave[g][(b[g][1].phase[last] + uint32_t(fb[g] * 8)) & 511] + b[g][1].att[last]];
        }
    }
}

// Every job's output, melody channels three at a time while they run together.
template <class Mix>
void run_all_pairs(const Opll_tables& t, Pair_job* jobs, int count, Mix& mix)
{
    Pair_job* melody[9];
    int melody_count = 0;
    for (int j = 0; j < count; ++j) {
        if (jobs[j].drum) {
            Pair_job* job = &jobs[j];
            run_pairs<1>(t, &job, 0, job->live, [&mix](int i, int, int64_t v) { mix.rhythm(i, kPanBd, v); });
        } else {
            melody[melody_count++] = &jobs[j];
        }
    }
    for (int j = 0; j < melody_count;) {
        Pair_job** group = melody + j;
        const int g = std::min(3, melody_count - j);
        auto emit = [&mix, group](int i, int x, int64_t v) { mix.melody(i, group[x]->channel, v); };
        int common = group[0]->live;
        for (int x = 1; x < g; ++x)
            common = std::min(common, group[x]->live);
        if (g == 3)
            run_pairs<3>(t, group, 0, common, emit);
        else if (g == 2)
            run_pairs<2>(t, group, 0, common, emit);
        else
            run_pairs<1>(t, group, 0, common, emit);
        // Channels whose carriers finish inside the block end one by one.
        for (int x = 0; x < g; ++x)
            run_pairs<1>(t, group + x, common, group[x]->live,
                         [&mix, group, x](int i, int, int64_t v) { mix.melody(i, group[x]->channel, v); });
        j += g;
    }
}

inline int64_t calc_snare(uint32_t phase_out, uint32_t att, bool noise, const int16_t* lin)
{
    if (phase_out & 0x80)
        return lin[(noise ? 0 : 80) + att];
    return lin[(noise ? 512 : 592) + att];
}

// The top cymbal and the hi-hat ring-modulate the phase bits of both their slots.
inline bool metal_bit(uint32_t own, uint32_t other)
{
    const uint32_t a = ((own >> 1) ^ (own >> 8)) | (own >> 2);
    const uint32_t b = (other >> 2) & ~(other >> 4);
    return ((a ^ b) & 1) != 0;
}

inline int64_t saturate16(int64_t v)
{
    return v > 32767 ? 32767 : (v < -32768 ? -32768 : v);
}

// Everything one block needs besides the core.
struct Block_work {
    Lfo_block lfo;
    Slot_block slots[18];
    Pair_job jobs[9];
    int job_count;
};

// Runs both slots of channel c (melody, or channel 6 as the bass drum) through the block and,
// unless the channel is muted or has nothing left to play, queues it for output. The template
// flags say whether each slot may rest once it has faded out.
template <bool mod_may_rest, bool car_may_rest>
void run_pair(OPLL_core* core, const Opll_tables& t, int c, bool drum, int n, Block_work& w)
{
    opll_slot& mod = core->slots[2 * c];
    opll_slot& car = core->slots[2 * c + 1];
    if (mod_may_rest && car_may_rest && resting(mod) && resting(car)) {
        mod.env_out = car.env_out = 255;
        return;
    }
    Slot_block& m = w.slots[2 * c];
    Slot_block& k = w.slots[2 * c + 1];
    run_slot<mod_may_rest>(core, t, mod, n, w.lfo, m);
    const int live = run_slot<car_may_rest>(core, t, car, n, w.lfo, k);
    // A muted channel, and one whose carrier has finished, leaves its modulator's feedback alone.
    if (live == 0 || (core->mask & (drum ? OPLL_MASK_BD : uint64_t(1) << c)))
        return;
    w.jobs[w.job_count++] = Pair_job{c, drum, live, &mod, &car, &m};
}

// n (at most kBlock) chip samples: LFOs, noise, every slot's phase and envelope, and the audible
// sources handed to `mix` as mix.melody(sample, channel, value) and mix.rhythm(sample, pan source,
// value). Snare and cymbal arrive negated. Channels are independent within a block, so each slot
// runs through all n samples in turn, then the channels' outputs; only the LFOs and
// the noise are shared, and they are worked out first.
template <class Mix>
void render_block(OPLL_core* core, int n, Mix& mix)
{
    const Opll_tables& t = *core->tables;
    Block_work w;
    Lfo_block& lfo = w.lfo;
    lfo.runs = 0;
    for (int i = 0; i < n; ++i) {
        core->vib_counter = (core->vib_counter + core->vib_step) & 0xFFFF;
        core->am_counter = (core->am_counter + int64_t(core->am_step)) & 0xFFFF;
        lfo.am[i] = static_cast<int32_t>(t.am_tab[core->am_counter >> 8]);
        const uint32_t factor = static_cast<uint32_t>(t.vib_tab[core->vib_counter >> 8]);
        if (lfo.runs == 0 || lfo.factor[lfo.runs - 1] != factor) {
            lfo.start[lfo.runs] = i;
            lfo.factor[lfo.runs++] = factor;
        }
        if (core->noise_lfsr & 1)
            core->noise_lfsr ^= 0x8003020;
        core->noise_lfsr >>= 1;
        lfo.noise[i] = core->noise_lfsr & 1;
    }
    lfo.start[lfo.runs] = n;
    core->am_level = int64_t(lfo.am[n - 1]);
    core->vib_factor = int64_t(lfo.factor[lfo.runs - 1]);

    w.job_count = 0;
    for (int c = 0; c < 7; ++c)
        run_pair<true, true>(core, t, c, c == 6 && (core->channel_patch[6] & 16), n, w);
    const bool rhythm7 = core->channel_patch[7] & 16;
    const bool rhythm8 = core->channel_patch[8] & 16;
    opll_slot* s = core->slots;
    Slot_block* b = w.slots;
    if (!rhythm7 && !rhythm8) {
        run_pair<false, true>(core, t, 7, false, n, w);
        run_pair<true, false>(core, t, 8, false, n, w);
    } else {
        // The hi-hat and the cymbal read each other's phase: all four slots of channels 7 and 8
        // run, then each sound reads what it needs.
        const int live[4] = {
            run_slot<false>(core, t, s[kSlotHh], n, lfo, b[kSlotHh]),
            run_slot<true>(core, t, s[kSlotSd], n, lfo, b[kSlotSd]),
            run_slot<true>(core, t, s[kSlotTom], n, lfo, b[kSlotTom]),
            run_slot<false>(core, t, s[kSlotCym], n, lfo, b[kSlotCym]),
        };
        const int16_t* lin = t.db_to_lin;
        const uint64_t mask = core->mask;
        const Slot_block& hh = b[kSlotHh];
        const Slot_block& cym = b[kSlotCym];
        for (int c = 7; c < 9; ++c) {
            const int car_live = live[2 * (c - 7) + 1];
            if (!(c == 7 ? rhythm7 : rhythm8) && car_live > 0 && !(mask & (uint64_t(1) << c)))
                w.jobs[w.job_count++] = Pair_job{c, false, car_live, &s[2 * c], &s[2 * c + 1], &b[2 * c]};
        }
        if (rhythm7 && !(mask & OPLL_MASK_HH)) {
            for (int i = 0; i < live[0]; ++i) {
                const bool c = metal_bit(hh.phase[i], cym.phase[i]);
                mix.rhythm(i, kPanHh, lin[(c ? (lfo.noise[i] ? 576 : 640) : (lfo.noise[i] ? 64 : 128)) + hh.att[i]]);
            }
        }
        if (rhythm7 && !(mask & OPLL_MASK_SD)) {
            const Slot_block& sd = b[kSlotSd];
            for (int i = 0; i < live[1]; ++i)
                mix.rhythm(i, kPanSd, -calc_snare(sd.phase[i], sd.att[i], lfo.noise[i], lin));
        }
        if (rhythm8 && !(mask & OPLL_MASK_TOM)) {
            const Slot_block& tom = b[kSlotTom];
            const uint16_t* wave = s[kSlotTom].wave;
            for (int i = 0; i < live[2]; ++i)
                mix.rhythm(i, kPanTom, lin[wave[tom.phase[i]] + tom.att[i]]);
        }
        if (rhythm8 && !(mask & OPLL_MASK_CYM)) {
            for (int i = 0; i < live[3]; ++i)
                mix.rhythm(i, kPanCym, -lin[(metal_bit(hh.phase[i], cym.phase[i]) ? 528 : 16) + cym.att[i]]);
        }
    }

    run_all_pairs(t, w.jobs, w.job_count, mix);
}

// Mono: rhythm sounds count double.
struct Mono_mix {
    int64_t sum[kBlock];
    void melody(int i, int, int64_t v) { sum[i] += v; }
    void rhythm(int i, int, int64_t v) { sum[i] += 2 * v; }
};

// n (at most kBlock) mono samples, stored stride apart. Sums are clipped to 16 bits rather than
// wrapped.
void calc_mono_block(OPLL_core* core, int16_t* out, int n, size_t stride)
{
    Mono_mix mix;
    std::fill(mix.sum, mix.sum + n, 0);
    render_block(core, n, mix);
    for (int i = 0; i < n; ++i)
        out[size_t(i) * stride] = static_cast<int16_t>(saturate16(mix.sum[i] * 8));
}

int16_t calc_mono(OPLL_core* core)
{
    int16_t out;
    calc_mono_block(core, &out, 1, 1);
    return out;
}

struct Stereo_mix {
    const uint64_t* pan;
    int64_t out[2] = {0, 0};
    // Pan 127 is the centre, where the whole value goes to both sides.
    void add(int64_t v, uint64_t p)
    {
        if (p == 127) {
            out[0] += v;
            out[1] += v;
        } else {
            out[0] += v * int64_t(255 - p) / 127;
            out[1] += v * int64_t(p) / 127;
        }
    }
    void melody(int, int c, int64_t v) { add(v, pan[c]); }
    void rhythm(int, int source, int64_t v) { add(v, pan[source]); }
};

void calc_stereo_sample(OPLL_core* core, int64_t out[2])
{
    Stereo_mix mix{core->pan};
    render_block(core, 1, mix);
    out[0] = saturate16(mix.out[0] * 8);
    out[1] = saturate16(mix.out[1] * 8);
}

int64_t interpolate(int64_t prev, int64_t next, uint64_t chip_time, uint64_t chip_step)
{
    const double v = (double(next) * double(chip_step - chip_time) + double(prev) * double(chip_time)) /
                     double(chip_step);
    return saturate16(static_cast<int64_t>(v));
}

uint64_t sanitize(uint64_t v, uint64_t max)
{
    return v > max ? max : v;
}

// One register write; the caller brings the slots' patch caches up to date after a change of
// the user instrument.
void write_register(OPLL_core* core, uint64_t reg, uint64_t data)
{
    reg &= 0x3F;
    data &= 0xFF;
    core->regs[reg] = static_cast<uint8_t>(data);
    opll_slot* s = core->slots;

    switch (reg) {
    case 0x00:
    case 0x01:
        write_operator_flags(core, reg == 0x01, data);
        return;
    case 0x02:
        core->patches[0].ksl = (data >> 6) & 3;
        core->patches[0].tl = data & 0x3F;
        for_user_slots(core, false, [core](opll_slot& slot) { refresh_level(core, slot); });
        return;
    case 0x03:
        // A new carrier ksl takes effect at the channel's next level refresh.
        core->patches[1].ksl = (data >> 6) & 3;
        core->patches[1].wave = (data >> 4) & 1;
        core->patches[0].wave = (data >> 3) & 1;
        core->patches[0].fb = data & 7;
        for (int c = 0; c < 9; ++c) {
            if (core->channel_patch[c] == 0) {
                refresh_wave(core, s[2 * c]);
                refresh_wave(core, s[2 * c + 1]);
            }
        }
        return;
    case 0x04:
        write_envelope(core, false, core->patches[0].ar, core->patches[0].dr, data);
        return;
    case 0x05:
        write_envelope(core, true, core->patches[1].ar, core->patches[1].dr, data);
        return;
    case 0x06:
        write_envelope(core, false, core->patches[0].sl, core->patches[0].rr, data);
        return;
    case 0x07:
        write_envelope(core, true, core->patches[1].sl, core->patches[1].rr, data);
        return;
    case 0x0E:
        update_rhythm_mode(core);
        if (data & kRhythmBit) {
            if (data & 0x10)
                channel_key_on(core, 6);
            else
                channel_key_off(core, 6);
            struct Drum { int slot; uint64_t bit; bool keep_phase; };
            static const Drum drums[] = {
                {kSlotSd, 0x08, false}, {kSlotTom, 0x04, false}, {kSlotCym, 0x02, true}, {kSlotHh, 0x01, true}};
            for (const Drum& d : drums) {
                if ((data & d.bit) && !core->key_flags[d.slot])
                    slot_key_on(core, s[d.slot], d.keep_phase);
                else if (!(data & d.bit) && core->key_flags[d.slot])
                    slot_key_off(core, s[d.slot]);
            }
        }
        update_key_flags(core);
        for (int i = 12; i < 18; ++i)
            refresh_slot(core, s[i]);
        return;
    default:
        break;
    }

    if (reg >= 0x10 && reg <= 0x18) {
        const int c = int(reg - 0x10);
        const int64_t f = int64_t(data) + (int64_t(core->regs[0x20 + c] & 1) << 8);
        for (int i = 2 * c; i <= 2 * c + 1; ++i) {
            s[i].f_number = f;
            refresh_slot(core, s[i]);
        }
    } else if (reg >= 0x20 && reg <= 0x28) {
        const int c = int(reg - 0x20);
        const int64_t f = (int64_t(data & 1) << 8) + core->regs[0x10 + c];
        const int64_t block = (data >> 1) & 7;
        const int64_t sustain = (data >> 5) & 1;
        for (int i = 2 * c; i <= 2 * c + 1; ++i) {
            s[i].f_number = f;
            s[i].block = block;
            if (s[i].is_carrier)
                s[i].sustain = sustain;
        }
        if (data & 0x10)
            channel_key_on(core, c);
        else
            channel_key_off(core, c);
        refresh_slot(core, s[2 * c]);
        refresh_slot(core, s[2 * c + 1]);
        update_key_flags(core);
        update_rhythm_mode(core);
    } else if (reg >= 0x30 && reg <= 0x38) {
        const int c = int(reg - 0x30);
        const int64_t instrument = int64_t(data >> 4);
        const bool rhythm = core->regs[0x0E] & kRhythmBit;
        // In rhythm mode the high nibbles of 0x37 and 0x38 are the hi-hat and tom-tom volumes.
        if (rhythm && c == 7)
            s[kSlotHh].volume = instrument * 4;
        else if (rhythm && c == 8)
            s[kSlotTom].volume = instrument * 4;
        else if (!(rhythm && c == 6))
            set_instrument(core, c, instrument);
        s[2 * c + 1].volume = int64_t(data & 15) * 4;
        refresh_slot(core, s[2 * c]);
        refresh_slot(core, s[2 * c + 1]);
    }
}

} // namespace

// --- public interface ---------------------------------------------------------------------

OPLL_core* OPLL_new(uint64_t clock, uint64_t rate)
{
    if (clock < kClocksPerSample || rate == 0)
        return nullptr;
    const Opll_tables& tables = shared_tables();
    OPLL_core* core = static_cast<OPLL_core*>(std::calloc(1, sizeof(OPLL_core)));
    if (!core)
        return nullptr;
    core->tables = &tables;
    core->clock = clock;
    core->rate = rate;
    build_rate_tables(core, rate);
    for (__OPLL_PATCH& p : core->patches)
        p = kNullPatch;
    core->mask = 0;
    OPLL_reset(core);
    OPLL_reset_patch(core, 0);
    return core;
}

void OPLL_delete(OPLL_core* core)
{
    std::free(core);
}

void OPLL_reset(OPLL_core* core)
{
    if (!core)
        return;
    core->address = 0;
    core->last_out = 0;
    core->vib_counter = 0;
    core->vib_factor = 256;
    core->am_counter = 0;
    core->am_level = 0;
    core->mask = 0;
    core->noise_lfsr = 0xFFFF;
    core->prev_out = core->next_out = 0;
    std::memset(core->regs, 0, sizeof core->regs);
    std::memset(core->key_flags, 0, sizeof core->key_flags);
    for (int i = 0; i < 18; ++i) {
        opll_slot& s = core->slots[i];
        s = opll_slot();
        s.patch = &kNullPatch;
        s.is_carrier = i & 1;
        s.wave = core->tables->sine_full;
        s.env_state = OPLL_FINISHED;
        s.env_pos = kEnvEnd;
    }
    for (int c = 0; c < 9; ++c) {
        core->channel_keyed[c] = 0;
        core->channel_patch[c] = 0;
    }
    for (uint64_t reg = 0; reg < 0x40; ++reg)
        OPLL_writeReg(core, reg, 0);
    sync_patch_cache(core);
    core->real_step = kInterpolationTime / core->rate;
    core->chip_step = kInterpolationTime / (core->clock / kClocksPerSample);
    core->chip_time = 0;
    for (int i = 0; i < 14; ++i)
        core->pan[i] = 127;
    core->prev_stereo[0] = core->prev_stereo[1] = 0;
    core->next_stereo[0] = core->next_stereo[1] = 0;
}

void OPLL_reset_patch(OPLL_core* core, int type)
{
    const int set = type < 0 ? 0 : type % kSets;
    std::memcpy(core->patches, core->tables->rom_patches[set], sizeof core->patches);
    sync_patch_cache(core);
}

void OPLL_set_rate(OPLL_core* core, uint64_t rate)
{
    if (rate == 0)
        return;
    build_rate_tables(core, core->quality ? kNativeRate : rate);
    core->rate = rate;
    core->real_step = kInterpolationTime / rate;
}

void OPLL_set_quality(OPLL_core* core, uint64_t q)
{
    core->quality = q;
    OPLL_set_rate(core, core->rate);
}

void OPLL_writeReg(OPLL_core* core, uint64_t reg, uint64_t data)
{
    write_register(core, reg, data);
    // The user instrument's patch changed.
    if ((reg & 0x3F) <= 0x07)
        sync_patch_cache(core);
}

void OPLL_writeIO(OPLL_core* core, uint64_t port, uint64_t value)
{
    if (port & 1)
        OPLL_writeReg(core, core->address, value);
    else
        core->address = value;
}

int16_t OPLL_calc(OPLL_core* core)
{
    if (!core->quality)
        return calc_mono(core);
    while (core->real_step > core->chip_time) {
        core->chip_time += core->chip_step;
        core->prev_out = core->next_out;
        core->next_out = calc_mono(core);
    }
    core->chip_time -= core->real_step;
    core->last_out = interpolate(core->prev_out, core->next_out, core->chip_time, core->chip_step);
    return static_cast<int16_t>(core->last_out);
}

void OPLL_calc_buffer(OPLL_core* core, int16_t* out, size_t count, size_t stride)
{
    if (core->quality) {
        for (size_t i = 0; i < count; ++i)
            out[i * stride] = OPLL_calc(core);
        return;
    }
    while (count > 0) {
        const int n = count < size_t(kBlock) ? int(count) : kBlock;
        calc_mono_block(core, out, n, stride);
        out += size_t(n) * stride;
        count -= size_t(n);
    }
}

void OPLL_calc_stereo(OPLL_core* core, int64_t out[2])
{
    if (!core->quality) {
        calc_stereo_sample(core, out);
        return;
    }
    while (core->real_step > core->chip_time) {
        core->chip_time += core->chip_step;
        core->prev_stereo[0] = core->next_stereo[0];
        core->prev_stereo[1] = core->next_stereo[1];
        calc_stereo_sample(core, core->next_stereo);
    }
    core->chip_time -= core->real_step;
    for (int side = 0; side < 2; ++side)
        out[side] = interpolate(core->prev_stereo[side], core->next_stereo[side], core->chip_time, core->chip_step);
}

void OPLL_set_pan(OPLL_core* core, uint64_t source, uint64_t pan)
{
    core->pan[source & 15] = pan & 0xFF;
}

uint64_t OPLL_setMask(OPLL_core* core, uint64_t mask)
{
    if (!core)
        return 0;
    const uint64_t old = core->mask;
    core->mask = mask;
    return old;
}

uint64_t OPLL_toggleMask(OPLL_core* core, uint64_t mask)
{
    if (!core)
        return 0;
    const uint64_t old = core->mask;
    core->mask ^= mask;
    return old;
}

void OPLL_forceRefresh(OPLL_core* core)
{
    if (!core)
        return;
    for (int c = 0; c < 9; ++c) {
        const int64_t n = core->channel_patch[c];
        core->slots[2 * c].patch = &core->patches[2 * n];
        core->slots[2 * c + 1].patch = &core->patches[2 * n + 1];
    }
    for (opll_slot& s : core->slots)
        refresh_slot(core, s);
    sync_patch_cache(core);
}

void OPLL_dump2patch(const uint8_t* dump, __OPLL_PATCH patch[2])
{
    for (int i = 0; i < 2; ++i) {
        __OPLL_PATCH& p = patch[i];
        p.am = (dump[i] >> 7) & 1;
        p.vib = (dump[i] >> 6) & 1;
        p.eg_type = (dump[i] >> 5) & 1;
        p.ksr = (dump[i] >> 4) & 1;
        p.multi = dump[i] & 15;
        p.ar = (dump[4 + i] >> 4) & 15;
        p.dr = dump[4 + i] & 15;
        p.sl = (dump[6 + i] >> 4) & 15;
        p.rr = dump[6 + i] & 15;
    }
    patch[0].ksl = (dump[2] >> 6) & 3;
    patch[0].tl = dump[2] & 0x3F;
    patch[1].ksl = (dump[3] >> 6) & 3;
    patch[1].wave = (dump[3] >> 4) & 1;
    patch[0].wave = (dump[3] >> 3) & 1;
    patch[0].fb = dump[3] & 7;
}

void OPLL_patch2dump(const __OPLL_PATCH patch[2], uint8_t* dump)
{
    std::memset(dump, 0, 16);
    for (int i = 0; i < 2; ++i) {
        const __OPLL_PATCH& p = patch[i];
        dump[i] = static_cast<uint8_t>((p.am & 1) << 7 | (p.vib & 1) << 6 | (p.eg_type & 1) << 5 | (p.ksr & 1) << 4 |
                                       (p.multi & 15));
        dump[4 + i] = static_cast<uint8_t>((p.ar & 15) << 4 | (p.dr & 15));
        dump[6 + i] = static_cast<uint8_t>((p.sl & 15) << 4 | (p.rr & 15));
    }
    dump[2] = static_cast<uint8_t>((patch[0].ksl & 3) << 6 | (patch[0].tl & 0x3F));
    dump[3] = static_cast<uint8_t>((patch[1].ksl & 3) << 6 | (patch[1].wave & 1) << 4 | (patch[0].wave & 1) << 3 |
                                   (patch[0].fb & 7));
}

void OPLL_getDefaultPatch(int type, int n, __OPLL_PATCH patch[2])
{
    if (n < 0 || n >= kDumpsPerSet)
        return;
    const int set = type < 0 ? 0 : type % kSets;
    const Opll_tables& t = shared_tables();
    patch[0] = t.rom_patches[set][2 * n];
    patch[1] = t.rom_patches[set][2 * n + 1];
}

void OPLL_setPatch(OPLL_core* core, const uint8_t* dump)
{
    for (int n = 0; n < kDumpsPerSet; ++n)
        OPLL_dump2patch(dump + 16 * n, &core->patches[2 * n]);
    sync_patch_cache(core);
}

void OPLL_copyPatch(OPLL_core* core, int n, const __OPLL_PATCH* patch)
{
    if (n < 0 || n >= 38)
        return;
    // Fields are table indices and shift counts: keep each within its register width.
    __OPLL_PATCH& p = core->patches[n];
    p.tl = sanitize(patch->tl, 63);
    p.fb = sanitize(patch->fb, 7);
    p.eg_type = sanitize(patch->eg_type, 1);
    p.multi = sanitize(patch->multi, 15);
    p.ar = sanitize(patch->ar, 15);
    p.dr = sanitize(patch->dr, 15);
    p.sl = sanitize(patch->sl, 15);
    p.rr = sanitize(patch->rr, 15);
    p.ksr = sanitize(patch->ksr, 1);
    p.ksl = sanitize(patch->ksl, 3);
    p.am = sanitize(patch->am, 1);
    p.vib = sanitize(patch->vib, 1);
    p.wave = sanitize(patch->wave, 1);
    sync_patch_cache(core);
}
