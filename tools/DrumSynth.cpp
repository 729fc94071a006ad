/*
 * Synthesizes a drum kit as unsigned 8-bit PCM from sines, square waves and filtered noise. A
 * table pairs each name and length with a recipe, which fills a buffer of doubles, mostly by
 * adding layers to silence. Levels inside a recipe only balance its layers, because the finished
 * wave is scaled to a common peak before it becomes bytes. Oscillator phases, filters and noise
 * generators carry state from one sample to the next, so the loops run forward from index 0 and
 * call each of them once per sample. The order of the table decides the key numbers.
 */
#include "tools/DrumSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = DrumSynth::kSampleRate;

using Wave = std::vector<double>;

// A fixed linear congruential generator: the same noise on every machine and every run.
class Noise
{
public:
    explicit Noise(uint32_t seed)
        : m_state(seed)
    {
    }
    double next()
    {
        // Unsigned overflow wraps modulo 2^32, which serves as the generator's modulus.
        m_state = m_state * 1664525u + 1013904223u;
        // The low eight bits are dropped, as they repeat soonest in such a generator. The other 24
        // give 0 to 2^24 - 1, which maps to -1 up to just below 1.
        return double(m_state >> 8) / double(1u << 23) - 1.0;
    }

private:
    uint32_t m_state;
};

class LowPass
{
public:
    // The coefficient is the share of the distance to the input covered per sample. A cutoff of
    // 3000 Hz at 44,100 Hz gives 1 - exp(-0.427), about 0.35; a positive cutoff keeps it between 0
    // and 1, so the output cannot overshoot.
    explicit LowPass(double cutoffHz)
        : m_a(1.0 - std::exp(-2.0 * kPi * cutoffHz / kRate))
    {
    }
    double run(double x)
    {
        m_y += m_a * (x - m_y);
        return m_y;
    }

private:
    double m_a;
    double m_y = 0.0;
};

class HighPass
{
public:
    explicit HighPass(double cutoffHz)
        : m_low(cutoffHz)
    {
    }
    // Takes away what the low pass lets through and keeps the fast changes. Each call advances the
    // low pass.
    double run(double x) { return x - m_low.run(x); }

private:
    LowPass m_low;
};

// Two-pole band pass with 0 dB at the centre.
class BandPass
{
public:
    // The centre must lie between 0 and half the sample rate, and q above 0; a larger q narrows
    // the band. Dividing by a0 here saves a division per sample. The previous input has a zero
    // coefficient in this filter, so there is no m_b1.
    BandPass(double centreHz, double q)
    {
        const double w0 = 2.0 * kPi * centreHz / kRate;
        const double alpha = std::sin(w0) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        m_b0 = alpha / a0;
        m_b2 = -alpha / a0;
        m_a1 = -2.0 * std::cos(w0) / a0;
        m_a2 = (1.0 - alpha) / a0;
    }
    double run(double x)
    {
        const double y = m_b0 * x + m_b2 * m_x2 - m_a1 * m_y1 - m_a2 * m_y2;
        // The older value is overwritten first; the other order would lose the sample from two
        // steps back.
        m_x2 = m_x1;
        m_x1 = x;
        m_y2 = m_y1;
        m_y1 = y;
        return y;
    }

private:
    double m_b0, m_b2, m_a1, m_a2;
    double m_x1 = 0.0, m_x2 = 0.0, m_y1 = 0.0, m_y2 = 0.0;
};

double seconds(int i) { return i / kRate; }

// Falls to about 37 % after one time constant. A negative t would give more than 1, so callers
// start it at 0 or later.
double decay(double t, double timeConstant) { return std::exp(-t / timeConstant); }

// A sine whose pitch falls from startHz towards endHz with the given time constant: the skin of a drum
// tightens most at the strike.
void addSweep(Wave& wave, double startHz, double endHz, double sweep, double level, double timeConstant)
{
    // The phase is summed step by step because the pitch moves; multiplying a changing frequency
    // by t would give the wrong pitch.
    double phase = 0.0;
    for (size_t i = 0; i < wave.size(); ++i) {
        const double t = seconds(int(i));
        // From 120 to 48 Hz with a constant of 0.04 s, the pitch after 0.04 s is 48 + 72 x 0.368,
        // about 74.5 Hz.
        const double hz = endHz + (startHz - endHz) * decay(t, sweep);
        phase += 2.0 * kPi * hz / kRate;
        wave[i] += level * std::sin(phase) * decay(t, timeConstant);
    }
}

// With equal start and end the sweep term is zero, so its time constant of 1.0 only has to be
// nonzero.
void addTone(Wave& wave, double hz, double level, double timeConstant)
{
    addSweep(wave, hz, hz, 1.0, level, timeConstant);
}

// Filtered noise with an exponential decay, starting at startTime.
void addNoise(Wave& wave, uint32_t seed, const std::function<double(double)>& filter, double level,
              double timeConstant, double startTime = 0.0)
{
    Noise noise(seed);
    for (size_t i = 0; i < wave.size(); ++i) {
        const double t = seconds(int(i)) - startTime;
        // Noise is drawn and filtered before startTime too, so the filter has settled when the
        // burst opens, and a given index gets the same noise value whatever the start.
        const double filtered = filter(noise.next());
        if (t >= 0.0) {
            wave[i] += level * filtered * decay(t, timeConstant);
        }
    }
}

// Six detuned square waves at inharmonic ratios: the clangy core of hats, cymbals and bells.
double metallicAt(double t, double scale)
{
    // The scale multiplies all six frequencies, so it moves the cluster and keeps its ratios. Each
    // square is 1 or -1, and dividing the sum by six keeps the result within that range.
    static const double kRatios[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double sum = 0.0;
    for (double hz : kRatios) {
        sum += std::sin(2.0 * kPi * hz * scale * t) >= 0.0 ? 1.0 : -1.0;
    }
    return sum / 6.0;
}

void addMetallic(Wave& wave, double scale, double highPassHz, double level, double timeConstant)
{
    // Two filters in series cut the lows more steeply than one.
    HighPass first(highPassHz), second(highPassHz);
    for (size_t i = 0; i < wave.size(); ++i) {
        const double t = seconds(int(i));
        wave[i] += level * second.run(first.run(metallicAt(t, scale))) * decay(t, timeConstant);
    }
}

std::function<double(double)> highPassed(double hz)
{
    // Shared pointers make copies of the returned function drive the same filters, and let the
    // lambda change their state without being mutable. Using one function for several layers
    // carries that state from layer to layer.
    auto first = std::make_shared<HighPass>(hz);
    auto second = std::make_shared<HighPass>(hz);
    return [first, second](double x) { return second->run(first->run(x)); };
}

std::function<double(double)> bandPassed(double hz, double q)
{
    auto filter = std::make_shared<BandPass>(hz, q);
    return [filter](double x) { return filter->run(x); };
}

std::function<double(double)> lowPassed(double hz)
{
    auto filter = std::make_shared<LowPass>(hz);
    return [filter](double x) { return filter->run(x); };
}

// --- the instruments -------------------------------------------------------------------------------------

Wave kick(int length, double startHz, double endHz, double sweep, double body, double click)
{
    Wave wave(length, 0.0);
    // The body has level 1.0, so click is the strength of the strike noise relative to it.
    addSweep(wave, startHz, endHz, sweep, 1.0, body);
    addNoise(wave, 11, lowPassed(3000.0), click, 0.004);
    return wave;
}

Wave snare(int length, double bodyHz, double bodyLevel, double noiseLevel, double noiseDecay, double brightHz)
{
    Wave wave(length, 0.0);
    // The pitch starts 30 % high: a body of 185 Hz falls from 240.5 Hz, nearly all of it within
    // the first few hundredths of a second.
    addSweep(wave, bodyHz * 1.3, bodyHz, 0.01, bodyLevel, 0.05);
    addTone(wave, bodyHz * 1.8, bodyLevel * 0.4, 0.03);
    auto filter = highPassed(brightHz);
    addNoise(wave, 23, filter, noiseLevel, noiseDecay);
    return wave;
}

// The parts follow hz, so one recipe serves toms of different sizes: at 82 Hz the sweep starts at
// 110.7 Hz, the overtone sits at 123 Hz and the stick noise centres on 656 Hz.
Wave tom(int length, double hz, double timeConstant)
{
    Wave wave(length, 0.0);
    addSweep(wave, hz * 1.35, hz, 0.05, 1.0, timeConstant);
    addTone(wave, hz * 1.5, 0.2, timeConstant * 0.5);
    addNoise(wave, 31, bandPassed(hz * 8.0, 1.0), 0.3, 0.01);
    return wave;
}

Wave hat(int length, double timeConstant, double attack, uint32_t seed)
{
    Wave wave(length, 0.0);
    addMetallic(wave, 1.7, 7000.0, 1.0, timeConstant);
    addNoise(wave, seed, highPassed(8000.0), 0.9, timeConstant);
    // An attack of 0 keeps the strike at full level and must skip the division. An attack of 0.004
    // s ramps over about 176 samples.
    if (attack > 0.0) {
        for (size_t i = 0; i < wave.size(); ++i) {
            wave[i] *= std::min(1.0, seconds(int(i)) / attack);
        }
    }
    return wave;
}

Wave cymbal(int length, double scale, double highPassHz, double timeConstant, double noiseLevel, uint32_t seed)
{
    Wave wave(length, 0.0);
    addMetallic(wave, scale, highPassHz, 1.0, timeConstant);
    // The second cluster lies higher and fades sooner, so the sound darkens as it rings.
    addMetallic(wave, scale * 1.41, highPassHz, 0.6, timeConstant * 0.8);
    addNoise(wave, seed, highPassed(highPassHz), noiseLevel, timeConstant);
    return wave;
}

Wave ride(int length, double scale, double pingHz, uint32_t seed)
{
    // The wash outlasts both ping tones added below: 0.9 s against 0.5 s and 0.35 s.
    Wave wave = cymbal(length, scale, 3000.0, 0.9, 0.4, seed);
    addTone(wave, pingHz, 0.35, 0.5);
    addTone(wave, pingHz * 1.47, 0.2, 0.35);
    return wave;
}

Wave china(int length)
{
    Wave wave = cymbal(length, 1.13, 2500.0, 0.5, 0.8, 53);
    for (double& x : wave) {
        // Saturation lifts quiet parts more than loud ones: 0.2 becomes about 0.54 and 1.0 about
        // 0.995, so the tail stays dense.
        x = std::tanh(3.0 * x);
    }
    return wave;
}

Wave bell(int length, std::initializer_list<double> partials, double timeConstant)
{
    Wave wave(length, 0.0);
    double level = 1.0;
    // The order of the partials matters, as each later one is weaker and shorter. With a constant
    // of 0.35 s, the third gets level 0.36 and 0.35 x 0.64 = 0.224 s.
    for (double hz : partials) {
        addTone(wave, hz, level, timeConstant);
        level *= 0.6;
        timeConstant *= 0.8;
    }
    return wave;
}

Wave clap(int length)
{
    Wave wave(length, 0.0);
    // The three bursts share this filter and also seed 41. Since noise is drawn from index 0, they
    // are three windows onto the same sequence rather than separate noises.
    auto filter = bandPassed(1200.0, 1.5);
    // Several hands a few milliseconds apart, then the room.
    for (double start : {0.0, 0.011, 0.022}) {
        addNoise(wave, 41, filter, 1.0, 0.004, start);
    }
    addNoise(wave, 43, bandPassed(1100.0, 1.2), 0.8, 0.07, 0.032);
    return wave;
}

Wave sideStick(int length)
{
    Wave wave(length, 0.0);
    addNoise(wave, 47, bandPassed(2000.0, 2.0), 1.2, 0.006);
    addTone(wave, 1150.0, 0.8, 0.012);
    addTone(wave, 1750.0, 0.5, 0.008);
    return wave;
}

Wave tambourine(int length)
{
    Wave wave(length, 0.0);
    // This scale lifts the lowest square to about 1,499 Hz, and the high pass then thins out what
    // lies below 5000 Hz.
    addMetallic(wave, 7.3, 5000.0, 0.8, 0.12);
    addNoise(wave, 59, highPassed(6000.0), 0.8, 0.1);
    // A second, weaker shake enters 30 ms after the first, with its own seed.
    addNoise(wave, 61, highPassed(6000.0), 0.4, 0.05, 0.03);
    return wave;
}

Wave cowbell(int length)
{
    Wave wave(length, 0.0);
    BandPass filter(800.0, 3.0);
    for (size_t i = 0; i < wave.size(); ++i) {
        const double t = seconds(int(i));
        const double squares = (std::sin(2.0 * kPi * 540.0 * t) >= 0 ? 1.0 : -1.0)
                               + (std::sin(2.0 * kPi * 800.0 * t) >= 0 ? 1.0 : -1.0);
        // The fast part shapes the strike and the slow part the ring. After 0.1 s they contribute
        // about 0.7 x 0.036 = 0.025 and 0.3 x 0.513 = 0.154.
        wave[i] = filter.run(squares) * (0.7 * decay(t, 0.03) + 0.3 * decay(t, 0.15));
    }
    return wave;
}

Wave vibraslap(int length)
{
    Wave wave(length, 0.0);
    Noise noise(67);
    BandPass filter(3200.0, 4.0);
    for (size_t i = 0; i < wave.size(); ++i) {
        const double t = seconds(int(i));
        // The teeth rattle about 28 times a second, each hit a short burst.
        const double sinceHit = std::fmod(t, 1.0 / 28.0);
        // The short decay restarts with each hit and is almost zero before the next, some 36 ms
        // later, while the decay over t fades the whole series. This line sets the sample, so it
        // must come before the metallic part is added.
        wave[i] = filter.run(noise.next()) * decay(sinceHit, 0.004) * decay(t, 0.3) * 3.0;
        wave[i] += 0.3 * metallicAt(t, 3.0) * decay(sinceHit, 0.003) * decay(t, 0.3);
    }
    return wave;
}

Wave hand(int length, double startHz, double endHz, double timeConstant, double slap)
{
    Wave wave(length, 0.0);
    addSweep(wave, startHz, endHz, 0.015, 1.0, timeConstant);
    addNoise(wave, 71, bandPassed(3000.0, 1.0), slap, 0.005);
    return wave;
}

Wave timbale(int length, double hz)
{
    Wave wave(length, 0.0);
    addSweep(wave, hz * 1.1, hz, 0.01, 1.0, 0.12);
    addTone(wave, hz * 1.52, 0.4, 0.1);
    // Tying the scale to hz moves the shell's ring with the pitch: 520 Hz gives 2.6 and 380 Hz
    // gives 1.9.
    addMetallic(wave, hz / 200.0, 1500.0, 0.3, 0.08);
    addNoise(wave, 73, highPassed(2000.0), 0.4, 0.01);
    return wave;
}

Wave shakenNoise(int length, double highPassHz, double attack, double timeConstant, uint32_t seed)
{
    Wave wave(length, 0.0);
    Noise noise(seed);
    HighPass first(highPassHz), second(highPassHz);
    for (size_t i = 0; i < wave.size(); ++i) {
        const double t = seconds(int(i));
        // The rise ends at 1 and the fall starts from 1, so the two meet without a step. With an
        // attack of 0 the division is never reached.
        const double envelope = t < attack ? t / attack : decay(t - attack, timeConstant);
        wave[i] = second.run(first.run(noise.next())) * envelope;
    }
    return wave;
}

Wave whistle(int length, double hz, double sounding)
{
    Wave wave(length, 0.0);
    Noise noise(79);
    BandPass breath(hz, 8.0);
    // Summed per sample, as the warble swings the pitch by 3 %, or 70.5 Hz either way at 2350 Hz.
    double phase = 0.0;
    for (size_t i = 0; i < wave.size(); ++i) {
        const double t = seconds(int(i));
        // The pea in the whistle warbles the pitch.
        phase += 2.0 * kPi * hz * (1.0 + 0.03 * std::sin(2.0 * kPi * 27.0 * t)) / kRate;
        double envelope = std::min(1.0, t / 0.01);
        if (t > sounding) {
            // The release counts from the end of the sounding part, where its factor is 1, so the
            // level does not jump.
            envelope *= decay(t - sounding, 0.02);
        }
        wave[i] = (std::sin(phase) + 0.5 * breath.run(noise.next())) * envelope;
    }
    return wave;
}

Wave guiro(int length, int scrapes, double span)
{
    Wave wave(length, 0.0);
    auto filter = bandPassed(2500.0, 2.0);
    Noise noise(83);
    std::vector<double> starts;
    for (int k = 0; k < scrapes; ++k) {
        // The stick speeds up along the ridges.
        const double x = double(k) / scrapes;
        starts.push_back(span * (x * 0.6 + x * x * 0.4));
    }
    for (size_t i = 0; i < wave.size(); ++i) {
        const double t = seconds(int(i));
        double envelope = 0.0;
        for (double start : starts) {
            // Tails of earlier scrapes add up. Scrapes still to come are skipped, because their
            // negative time would make the decay exceed 1.
            if (t >= start) {
                envelope += decay(t - start, 0.004);
            }
        }
        wave[i] = filter(noise.next()) * envelope * 2.0;
    }
    return wave;
}

Wave block(int length, double hz, double timeConstant)
{
    Wave wave(length, 0.0);
    addTone(wave, hz, 1.0, timeConstant);
    // The upper partial is no whole multiple of hz and dies in half the time, leaving the plain
    // tone.
    addTone(wave, hz * 2.63, 0.3, timeConstant * 0.5);
    addNoise(wave, 89, highPassed(3000.0), 0.3, 0.002);
    return wave;
}

Wave cuica(int length, double fromHz, double peakHz, double toHz, double span, double timeConstant)
{
    Wave wave(length, 0.0);
    double phase = 0.0;
    for (size_t i = 0; i < wave.size(); ++i) {
        const double t = seconds(int(i));
        // Stays at 1 once span has passed, so the pitch then holds at toHz.
        const double x = std::min(1.0, t / span);
        // Up to the peak in the first third, then sliding down.
        const double hz = x < 0.33 ? fromHz + (peakHz - fromHz) * (x / 0.33)
                                   : peakHz + (toHz - peakHz) * ((x - 0.33) / 0.67);
        phase += 2.0 * kPi * hz / kRate;
        const double envelope = std::min(1.0, t / 0.015) * decay(t, timeConstant);
        // The overtone uses twice the same phase and so stays locked to the gliding pitch.
        wave[i] = (std::sin(phase) + 0.3 * std::sin(2.0 * phase)) * envelope;
    }
    return wave;
}

Wave triangle(int length, double timeConstant)
{
    return bell(length, {4500.0, 5450.0, 7200.0, 9100.0}, timeConstant);
}

Wave shaker(int length)
{
    Wave wave(length, 0.0);
    Noise noise(97);
    HighPass first(5000.0), second(5000.0);
    const double span = seconds(length);
    for (size_t i = 0; i < wave.size(); ++i) {
        // Runs from 0 to just below 1. The square root below pulls the top of the sine arch
        // forward to a quarter of the length, where sqrt(0.25) = 0.5.
        const double x = seconds(int(i)) / span;
        // The beads swing forward and hit the end of the shell.
        const double envelope = std::sin(kPi * std::sqrt(x)) * (0.6 + 0.4 * decay(x, 0.3));
        wave[i] = second.run(first.run(noise.next())) * envelope;
    }
    return wave;
}

// Peak at 95 % of full scale, a short fade at the end against a click, then unsigned 8-bit around 128.
QByteArray toPcm(Wave wave)
{
    double peak = 0.0;
    for (double x : wave) {
        peak = std::max(peak, std::fabs(x));
    }
    // A silent wave gets gain 0 rather than a division by zero, and becomes a row of 128s.
    const double gain = peak > 0.0 ? 0.95 / peak : 0.0;
    // 441 samples are 10 ms; a shorter wave fades over its whole length.
    const size_t fade = std::min<size_t>(wave.size(), 441);
    QByteArray bytes(int(wave.size()), char(128));
    for (size_t i = 0; i < wave.size(); ++i) {
        double x = wave[i] * gain;
        // Counts down to 1 at the last sample, so the fade factor goes from 440/441 to 0 and the
        // wave ends exactly on the centre, 128.
        const size_t left = wave.size() - i;
        if (left <= fade) {
            x *= double(left - 1) / double(fade);
        }
        // A peak of 0.95 reaches 128 + 120.65, rounded to 249, or 7 on the negative side, so the
        // clamp is only a guard.
        const long level = std::lround(128.0 + 127.0 * x);
        bytes[int(i)] = char(std::clamp(level, 0L, 255L));
    }
    return bytes;
}

struct KitEntry {
    const char* name;
    int length; // samples at 44,100 Hz
    // Receives length and returns that many samples. Recipes that take only a length are stored
    // directly; lambdas supply the settings of the others.
    std::function<Wave(int)> make;
};

} // namespace

std::vector<DrumSynth::Sample> DrumSynth::kit()
{
    // Position decides the key, so inserting or moving an entry renumbers the ones after it.
    const KitEntry entries[] = {
        {"BD1", 22000, [](int n) { return kick(n, 120.0, 48.0, 0.04, 0.18, 0.5); }},
        {"BD2", 18000, [](int n) { return kick(n, 180.0, 55.0, 0.025, 0.14, 0.8); }},
        {"SideStick", 4000, sideStick},
        {"Snare1", 15000, [](int n) { return snare(n, 185.0, 0.8, 0.8, 0.09, 1500.0); }},
        {"HandClap", 13000, clap},
        {"Snare2", 12000, [](int n) { return snare(n, 220.0, 0.5, 1.0, 0.06, 2500.0); }},
        {"LowFloorTom", 26000, [](int n) { return tom(n, 82.0, 0.20); }},
        {"ClosedHH", 4500, [](int n) { return hat(n, 0.018, 0.0, 101); }},
        {"HiFloorTom", 24000, [](int n) { return tom(n, 98.0, 0.19); }},
        {"PedalHH", 6000, [](int n) { return hat(n, 0.03, 0.004, 103); }},
        {"LowTom", 22000, [](int n) { return tom(n, 116.0, 0.17); }},
        {"OpenHH", 22000, [](int n) { return hat(n, 0.25, 0.0, 107); }},
        {"LowMidTom", 20000, [](int n) { return tom(n, 138.0, 0.16); }},
        {"HiMidTom", 19000, [](int n) { return tom(n, 164.0, 0.15); }},
        {"Crash1", 52000, [](int n) { return cymbal(n, 1.0, 4000.0, 0.55, 1.0, 109); }},
        {"HighTom", 18000, [](int n) { return tom(n, 196.0, 0.14); }},
        {"Ride1", 44000, [](int n) { return ride(n, 0.83, 2600.0, 113); }},
        {"China", 42000, china},
        {"RideBell", 36000, [](int n) { return bell(n, {720.0, 1230.0, 1790.0, 2480.0}, 0.35); }},
        {"Tambourine", 14000, tambourine},
        {"Splash", 30000, [](int n) { return cymbal(n, 1.27, 5000.0, 0.22, 1.2, 127); }},
        {"Cowbell", 12000, cowbell},
        {"Crash2", 54000, [](int n) { return cymbal(n, 0.91, 3500.0, 0.6, 0.9, 131); }},
        {"Vibraslap", 36000, vibraslap},
        {"Ride2", 40000, [](int n) { return ride(n, 0.77, 2300.0, 137); }},
        {"HiBongo", 8000, [](int n) { return hand(n, 480.0, 400.0, 0.05, 0.3); }},
        {"LowBongo", 10000, [](int n) { return hand(n, 360.0, 300.0, 0.07, 0.3); }},
        {"MuteHiConga", 6000, [](int n) { return hand(n, 360.0, 330.0, 0.03, 0.6); }},
        {"OpenHiConga", 14000, [](int n) { return hand(n, 330.0, 310.0, 0.12, 0.4); }},
        {"LowConga", 16000, [](int n) { return hand(n, 240.0, 220.0, 0.14, 0.4); }},
        {"HighTimbale", 14000, [](int n) { return timbale(n, 520.0); }},
        {"LowTimbale", 16000, [](int n) { return timbale(n, 380.0); }},
        {"HighAgogo", 14000, [](int n) { return bell(n, {920.0, 2500.0, 3770.0}, 0.12); }},
        {"LowAgogo", 16000, [](int n) { return bell(n, {640.0, 1740.0, 2620.0}, 0.14); }},
        {"Cabasa", 7000, [](int n) { return shakenNoise(n, 5000.0, 0.01, 0.05, 139); }},
        {"Maracas", 4000, [](int n) { return shakenNoise(n, 6000.0, 0.003, 0.02, 149); }},
        {"ShortWhistle", 7000, [](int n) { return whistle(n, 2350.0, 0.12); }},
        {"LongWhistle", 24000, [](int n) { return whistle(n, 2350.0, 0.48); }},
        {"ShortGuiro", 9000, [](int n) { return guiro(n, 10, 0.18); }},
        {"LongGuiro", 22000, [](int n) { return guiro(n, 28, 0.46); }},
        {"Claves", 5000, [](int n) { return bell(n, {2500.0, 5000.0}, 0.025); }},
        {"HiWoodBlock", 5000, [](int n) { return block(n, 1100.0, 0.03); }},
        {"LowWoodBlock", 6000, [](int n) { return block(n, 780.0, 0.035); }},
        {"MuteCuica", 8000, [](int n) { return cuica(n, 650.0, 700.0, 560.0, 0.15, 0.05); }},
        {"OpenCuica", 16000, [](int n) { return cuica(n, 380.0, 560.0, 420.0, 0.3, 0.2); }},
        {"MuteTriangle", 8000, [](int n) { return triangle(n, 0.03); }},
        {"OpenTriangle", 39057, [](int n) { return triangle(n, 0.6); }},
        {"Shaker", 6792, shaker},
    };

    std::vector<Sample> samples;
    int key = kFirstKey;
    for (const KitEntry& entry : entries) {
        // Each wave is scaled on its own, so a sample's peak does not depend on how many layers
        // its recipe adds.
        samples.push_back({key, QString::number(key) + "_" + entry.name, toPcm(entry.make(entry.length))});
        ++key;
    }
    return samples;
}
