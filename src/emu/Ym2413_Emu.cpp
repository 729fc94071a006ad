/*
 * Forwards register writes, mutes and rendering to an OPLL core that set_rate creates. Until
 * set_rate has succeeded, reset, write, mute_voices and run fail their asserts, while reset_patch
 * just stores its choice for the next core.
 */
#include "emu/Ym2413_Emu.h"

#include "emu/OPLL_core.h"

#include <cassert>
#include <climits>

Ym2413_Emu::Ym2413_Emu() : core(nullptr), patchset(0) {}

Ym2413_Emu::~Ym2413_Emu()
{
    OPLL_delete(core);
}

namespace {
// The chip makes one sample every 72 clocks.
const double kClocksPerSample = 72;
} // namespace

const char* Ym2413_Emu::rate_error(double sample_rate, double clock_rate)
{
    // Header clocks are read from files: refuse what does not fit an int rather than convert it.
    if (!(sample_rate >= 1 && sample_rate <= INT_MAX))
        return "YM2413 sample rate out of range";
    // Written as a negated comparison so that a NaN clock is refused too.
    if (!(clock_rate >= kClocksPerSample))
        return "YM2413 clock too low";
    if (!(clock_rate <= INT_MAX))
        return "YM2413 clock too high";
    return nullptr;
}

int Ym2413_Emu::set_rate(double sample_rate, double clock_rate)
{
    OPLL_delete(core);
    // Cleared before the checks, so a refused rate leaves null rather than a dangling pointer for
    // the destructor.
    core = nullptr;
    if (rate_error(sample_rate, clock_rate))
        return 1;
    core = OPLL_new(static_cast<uint64_t>(static_cast<int>(clock_rate)),
                    static_cast<uint64_t>(static_cast<int>(sample_rate)));
    if (!core)
        return 1;
    OPLL_reset_patch(core, patchset);
    reset();
    return 0;
}

void Ym2413_Emu::reset()
{
    assert(core);
    OPLL_reset(core);
    OPLL_reset_patch(core, patchset);
    OPLL_setMask(core, 0);
    OPLL_set_quality(core, 0);
}

void Ym2413_Emu::write(int addr, int data)
{
    assert(core);
    OPLL_writeReg(core, static_cast<uint64_t>(addr), static_cast<uint64_t>(data));
}

void Ym2413_Emu::mute_voices(int mask)
{
    assert(core);
    // Going through unsigned stops sign extension: a mask of -1 becomes 0xFFFFFFFF, not 64 set
    // bits.
    OPLL_setMask(core, static_cast<uint64_t>(static_cast<unsigned>(mask)));
}

void Ym2413_Emu::run(int pair_count, short* out)
{
    assert(core && pair_count >= 0);
    if (pair_count <= 0)
        return;
    // The core's samples land on the even entries; the loop copies each to its right side, so pair
    // 3 takes out[7] from out[6].
    OPLL_calc_buffer(core, out, size_t(pair_count), 2);
    for (int i = 0; i < pair_count; ++i)
        out[2 * i + 1] = out[2 * i];
}

void Ym2413_Emu::reset_patch(int set)
{
    patchset = set;
    if (core) {
        OPLL_reset_patch(core, set);
        // Sounding notes take the new instruments' frequencies, levels and envelopes at once.
        OPLL_forceRefresh(core);
    }
}
