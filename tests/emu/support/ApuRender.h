// Renders a PSG chip that draws into a band-limited buffer, frame by frame, into plain samples.
#ifndef TESTS_EMU_APU_RENDER_H
#define TESTS_EMU_APU_RENDER_H

#include "emu/Band_Buffer.h"

#include <cstdint>
#include <vector>

// Ends a frame of the chip and of its buffer, and appends the buffer's samples to out.
template <class Apu>
void endFrame(Apu& apu, Band_Buffer& buf, int frameClocks, std::vector<int16_t>& out)
{
    apu.end_frame(frameClocks);
    buf.end_frame(frameClocks);
    size_t at = out.size();
    out.resize(at + buf.samples_avail());
    buf.read_samples(out.data() + at, buf.samples_avail());
}

template <class Apu>
std::vector<int16_t> renderApu(Apu& apu, Band_Buffer& buf, int frameClocks, long samples)
{
    std::vector<int16_t> out;
    while ((long)out.size() < samples)
        endFrame(apu, buf, frameClocks, out);
    out.resize(samples);
    return out;
}

// Renders a script of writes, each with its `time` in clocks from the start and in time order, in frames
// of frameClocks until totalClocks; give(write, clock) hands one to the chip at a clock of the frame in
// progress. Writes up to 300 clocks (under 4 samples) past the frame's end are given with it: the buffer
// keeps that much of a step beyond the frame.
template <class Apu, class Write, size_t Writes, class Give>
std::vector<int16_t> renderScript(Apu& apu, Band_Buffer& buf, const Write (&script)[Writes], int totalClocks,
                                  int frameClocks, long samples, Give give)
{
    std::vector<int16_t> out;
    size_t next = 0;
    for (int frameStart = 0; frameStart < totalClocks; frameStart += frameClocks) {
        for (; next < Writes && script[next].time < frameStart + frameClocks + 300; next++)
            give(script[next], script[next].time - frameStart);
        endFrame(apu, buf, frameClocks, out);
    }
    out.resize(samples);
    return out;
}

#endif
