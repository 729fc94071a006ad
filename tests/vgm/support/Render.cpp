/*
 * Plays a compiled file through the emulator at 44,100 Hz into one summed value per stereo frame,
 * and measures the level of a stretch of them.
 */
#include "vgm/support/Render.h"

#include "emu/Vgm_Emu_Impl.h"
#include "emu/cme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vgmtest {

std::vector<int> render(const QByteArray& file, int frames, bool discretePCM)
{
    std::vector<int> mono;
    cme_emu_t* emu = nullptr;
    const vorple_err_t opened = cme_open_data(file.constData(), long(file.size()), &emu, 44100);
    EXPECT_EQ(opened, nullptr) << opened;
    if (!emu)
        return mono;
    // Only this engine type has the switch; it is set before the track starts.
    if (auto* vgm = dynamic_cast<Vgm_Emu_Impl*>(emu))
        vgm->set_pcm_discrete(discretePCM);
    EXPECT_EQ(cme_start_track(emu, 0), nullptr);
    std::vector<short> samples(2 * size_t(frames));
    EXPECT_EQ(cme_play(emu, int(samples.size()), samples.data()), nullptr);
    cme_delete(emu);
    mono.reserve(size_t(frames));
    for (int i = 0; i < frames; ++i)
        mono.push_back(samples[2 * size_t(i)] + samples[2 * size_t(i) + 1]);
    return mono;
}

double rms(const std::vector<int>& samples, int from, int count)
{
    double sum = 0.0;
    // Frames past the end add nothing, yet the sum is still divided by count, so they weigh as
    // silence.
    for (int i = from; i < from + count && i < int(samples.size()); ++i)
        sum += double(samples[size_t(i)]) * samples[size_t(i)];
    return count > 0 ? std::sqrt(sum / count) : 0.0;
}

} // namespace vgmtest
