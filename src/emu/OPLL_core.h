// YM2413 (OPLL) synthesizer core: nine two-operator FM channels, or six plus five rhythm
// sounds; one user instrument and fifteen built-in ones per instrument set.
// Plain functions over one record per chip; one sample per call.
#ifndef OPLL_CORE_H
#define OPLL_CORE_H

#include <cstddef>
#include <cstdint>

// One operator's instrument parameters. Patches come in pairs: modulator, then carrier.
struct __OPLL_PATCH {
    uint64_t tl;      // total level 0-63 (modulator only)
    uint64_t fb;      // feedback 0-7 (modulator only)
    uint64_t eg_type; // 1 sustained envelope, 0 percussive
    uint64_t multi;   // frequency multiplier index 0-15
    uint64_t ar, dr, sl, rr;
    uint64_t ksr;     // key-scale-rate flag
    uint64_t ksl;     // key-scale level 0-3
    uint64_t am;      // amplitude modulation on
    uint64_t vib;     // vibrato on
    uint64_t wave;    // 1 = half-sine
};

enum opll_env_state : int64_t {
    OPLL_ATTACK,
    OPLL_DECAY,
    OPLL_SUSTAIN_HOLD,
    OPLL_SUSTAIN,
    OPLL_RELEASE,
    OPLL_FINISHED,
};

// One operator.
struct opll_slot {
    const __OPLL_PATCH* patch;
    int64_t is_carrier;  // the hi-hat and tom-tom modulators count as carriers in rhythm mode
    int64_t fb_memory;   // mean of the modulator's last two outputs: the feedback input
    int64_t out_hist[2];
    const uint16_t* wave; // full or half sine, in attenuation units (+512 = negative half)
    uint64_t phase;      // 18 bits
    uint64_t phase_step;
    uint64_t phase_out;  // phase >> 9
    int64_t f_number;
    int64_t block;
    int64_t volume;      // carrier (or rhythm) volume x 4, 0-60
    int64_t sustain;
    uint64_t level_att;  // total level plus key scaling, 0.375 dB steps
    uint64_t rate_key;
    int64_t env_state;
    uint64_t env_pos;    // 22-bit fraction; level = env_pos >> 15, 0.375 dB steps
    uint64_t env_step;
    uint64_t env_out;    // attenuation of this sample, 0-255 in 0.1875 dB steps
    // Kept current for the sample loop: the patch's vib, am and feedback, and the envelope
    // position at which the state changes next.
    uint64_t vib_on;
    uint64_t am_mask;
    int64_t fb_mul; // feedback input x fb_mul >> 7 is the phase offset
    uint64_t env_limit;
};

struct Opll_tables;

struct OPLL_core {
    uint64_t address;
    int64_t last_out;
    uint64_t real_step;
    uint64_t chip_time;
    uint64_t chip_step;
    int64_t prev_out, next_out;
    int64_t prev_stereo[2], next_stereo[2];
    uint64_t pan[16];
    uint8_t regs[64];
    int64_t key_flags[18];
    uint64_t vib_counter;
    int64_t vib_factor;
    int64_t am_counter;
    int64_t am_level;
    uint64_t quality;
    uint64_t noise_lfsr;
    int64_t channel_patch[9];
    int64_t channel_keyed[9];
    opll_slot slots[18];
    __OPLL_PATCH patches[38];
    uint64_t mask;

    // The rate-dependent tables belong to each core, so that two chips at different rates
    // (or one in quality mode) never retune each other.
    const Opll_tables* tables;
    uint64_t clock;      // input clock, Hz
    uint64_t rate;       // output rate, Hz
    uint64_t table_rate; // the rate the step tables below were built for
    uint64_t attack_step_tab[16][16];
    uint64_t decay_step_tab[16][16];
    uint64_t vib_step;
    uint64_t am_step;
};

// Mute bits of OPLL_setMask beyond the nine channels (bits 0-8).
enum : uint64_t {
    OPLL_MASK_HH = 1u << 9,
    OPLL_MASK_CYM = 1u << 10,
    OPLL_MASK_TOM = 1u << 11,
    OPLL_MASK_SD = 1u << 12,
    OPLL_MASK_BD = 1u << 13,
};

// Null when the core cannot be allocated, or for a clock below 72 Hz or a rate of 0.
OPLL_core* OPLL_new(uint64_t clock, uint64_t rate);
void OPLL_delete(OPLL_core* core);
void OPLL_reset(OPLL_core* core);
void OPLL_reset_patch(OPLL_core* core, int type);
void OPLL_set_rate(OPLL_core* core, uint64_t rate);
void OPLL_set_quality(OPLL_core* core, uint64_t q);
void OPLL_writeReg(OPLL_core* core, uint64_t reg, uint64_t data);
void OPLL_writeIO(OPLL_core* core, uint64_t port, uint64_t value);
int16_t OPLL_calc(OPLL_core* core);
// The same as count calls of OPLL_calc, the samples stored stride apart, only faster.
void OPLL_calc_buffer(OPLL_core* core, int16_t* out, size_t count, size_t stride);
void OPLL_calc_stereo(OPLL_core* core, int64_t out[2]);
void OPLL_set_pan(OPLL_core* core, uint64_t source, uint64_t pan);
uint64_t OPLL_setMask(OPLL_core* core, uint64_t mask);
uint64_t OPLL_toggleMask(OPLL_core* core, uint64_t mask);
void OPLL_forceRefresh(OPLL_core* core);

// A dump is 16 bytes; bytes 0-7 have the layout of registers 0x00-0x07.
void OPLL_dump2patch(const uint8_t* dump, __OPLL_PATCH patch[2]);
void OPLL_patch2dump(const __OPLL_PATCH patch[2], uint8_t* dump);
void OPLL_getDefaultPatch(int type, int n, __OPLL_PATCH patch[2]);
// Loads 19 consecutive dumps (304 bytes) into the 38 patches.
void OPLL_setPatch(OPLL_core* core, const uint8_t* dump);
void OPLL_copyPatch(OPLL_core* core, int n, const __OPLL_PATCH* patch);

#endif
