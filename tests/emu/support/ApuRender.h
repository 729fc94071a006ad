// Renders a PSG chip that draws into a band-limited buffer, frame by frame, into plain samples.
#pragma once

#include "emu/Band_Buffer.h"

#include <cstdint>
#include <vector>

template <class Apu>
std::vector<int16_t> renderApu(Apu& apu, Band_Buffer& buf, int frameClocks, long samples)
{
    std::vector<int16_t> out;
    while ((long)out.size() < samples) {
        apu.end_frame(frameClocks);
        buf.end_frame(frameClocks);
        size_t at = out.size();
        out.resize(at + buf.samples_avail());
        buf.read_samples(out.data() + at, buf.samples_avail());
    }
    out.resize(samples);
    return out;
}
