#include "model/Timing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// beats x 2,646,000 is exact in a double (24 + 22 bits) and the one division rounds once: a quotient that is
// not whole lies at least one step of beats / tempo away from the next whole number, far more than that
// rounding, so truncating it gives the exact count for every float number of beats.
double samplesAsDouble(double beats, int tempo)
{
    const double safeTempo = tempo < 1 ? 1.0 : double(tempo);
    return beats * (60.0 * Timing::kSampleRateHz) / safeTempo;
}

int64_t truncate64(double samples)
{
    if (std::isnan(samples)) {
        return 0;
    }
    // 2^63 is exactly representable as a double; INT64_MAX is not.
    constexpr double kLimit = 9223372036854775808.0;
    if (samples >= kLimit) {
        return std::numeric_limits<int64_t>::max();
    }
    if (samples < -kLimit) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(samples);
}

} // namespace

int64_t Timing::beatsToSamples64(float beats, int tempo) { return truncate64(samplesAsDouble(beats, tempo)); }

int64_t Timing::beatsToSamples64(float beats, float origin, int tempo)
{
    // The difference of two song times is exact in a double, so it is converted exactly as well.
    return truncate64(samplesAsDouble(double(beats) - double(origin), tempo));
}

int Timing::beatsToSamples(float beats, int tempo)
{
    const int64_t samples = beatsToSamples64(beats, tempo);
    return int(std::clamp<int64_t>(samples, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

float Timing::samplesToBeats(int64_t samples, int tempo)
{
    return float(samples) / float(kSampleRateHz) / 60.0f * float(tempo < 1 ? 1 : tempo);
}

int Timing::saturatingTruncate(float value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // 2^31 is exactly representable as a float; INT_MAX is not.
    constexpr float kLimit = 2147483648.0f;
    if (value >= kLimit) {
        return std::numeric_limits<int>::max();
    }
    if (value < -kLimit) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}
