// Seconds of audio per second of CPU for the engine's frame: the FM resampler with the
// band-limited mix (every FM stream takes this road), and the effects buffer's mixers.
#include "emu/Band_Buffer.h"
#include "emu/Dual_Resampler.h"
#include "emu/Effects_Buffer.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// Measures two paths of the audio engine by running a fixed 60 seconds of sound through each and
// dividing by the processor time used. The first path subclasses the resampler: dual_play calls
// back into play_frame, which fills the FM buffer and adds square-wave steps to the band buffer
// for the mix. The second feeds three square waves into an effects buffer, frame by frame, and
// drains it after each frame.
constexpr long kRate = 44100;
constexpr long kPsgClock = 3579545;
constexpr int kSeconds = 60;
constexpr long kBlock = 2048; // samples per play call, as the player asks

double cpu_seconds()
{
    return (double)std::clock() / CLOCKS_PER_SEC;
}

// FM is a sine pair; the band buffer carries a square wave, as a PSG tone would.
class Bench_Dual : public Dual_Resampler {
public:
    Bench_Dual()
    {
        band.set_sample_rate(kRate, 33);
        band.clock_rate(kPsgClock);
        synth.volume(0.1);
        synth.output(&band);
        setup(1.5, 0.99, 3.0);
        // Must follow set_sample_rate, which gives the band its length. Turns milliseconds into
        // samples: 33 gives 1455.
        reset(band.length() * kRate / 1000);
    }
    Band_Buffer band;
    Band_Synth<12, 1> synth;

protected:
    int play_frame(int band_end_time, int sample_count, short* buf) override
    {
        // next_toggle and clock run on across frames, while offset takes a time within the frame.
        // With a frame of 10000 clocks, steps fall at 0, 4068 and 8136; the next, 12204, lands at
        // 2204 in the following frame.
        for (; next_toggle < clock + band_end_time; next_toggle += 4068) {
            int delta = amp ? -1 : 1;
            amp += delta;
            synth.offset((int)(next_toggle - clock), delta, &band);
        }
        clock += band_end_time;
        // sample_count counts both channels, so i moves by two while fm_pos counts pairs and keeps
        // the sine's phase unbroken between calls.
        for (int i = 0; i < sample_count; i += 2, ++fm_pos) {
            buf[i] = (short)(6000 * std::sin(fm_pos * 0.0418));
            buf[i + 1] = buf[i];
        }
        return sample_count;
    }

private:
    long clock = 0;
    long next_toggle = 0;
    long fm_pos = 0;
    int amp = 0;
};

double bench_dual()
{
    Bench_Dual dual;
    std::vector<short> out(kBlock);
    long total = kSeconds * kRate * 2;
    double start = cpu_seconds();
    // Rounds up to whole blocks: 5,292,000 samples take 2584 calls, 32 samples over.
    for (long done = 0; done < total; done += kBlock)
        dual.dual_play(kBlock, out.data(), dual.band);
    return kSeconds / (cpu_seconds() - start);
}

double bench_effects(double depth)
{
    Effects_Buffer buffer(false);
    buffer.set_sample_rate(kRate, 50);
    buffer.clock_rate(kPsgClock);
    buffer.set_depth(depth);
    Band_Synth<12, 1> synths[3];
    int amps[3] = {0, 0, 0};
    for (Band_Synth<12, 1>& s : synths)
        s.volume(0.05);
    std::vector<short> out(kRate / 10 * 2);
    long frames = kSeconds * 20; // 50 ms frames
    double start = cpu_seconds();
    for (long f = 0; f < frames; ++f) {
        int clocks = (int)(kPsgClock / 20);
        for (int v = 0; v < 3; ++v) {
            Multi_Buffer::channel_t ch = buffer.channel(v, v == 2 ? 0x200 : 0x100 + v);
            // Edges start at 100, 137 and 174 in each frame, 4068, 2034 and 1356 clocks apart; the
            // level in amps carries over.
            for (int t = 100 + v * 37; t < clocks; t += 4068 / (v + 1)) {
                int delta = amps[v] ? -1 : 1;
                amps[v] += delta;
                synths[v].offset(t, delta, ch.center);
                synths[v].offset(t, delta, ch.left);
            }
            ch.center->set_modified();
            ch.left->set_modified();
        }
        buffer.end_frame(clocks);
        // Empties the buffer before the next frame adds another 50 ms; out has room for two such
        // frames.
        while (buffer.samples_avail())
            buffer.read_samples(out.data(), (long)out.size());
    }
    return kSeconds / (cpu_seconds() - start);
}

} // namespace

int main()
{
    std::printf("dual resampler (FM + band mix): %.0f s of audio per CPU second\n", bench_dual());
    std::printf("effects buffer, effects off:    %.0f s of audio per CPU second\n", bench_effects(0));
    std::printf("effects buffer, depth 1:        %.0f s of audio per CPU second\n", bench_effects(1));
    return 0;
}
