#include "model/Timing.h"

#include <cmath>
#include <limits>

namespace {

float samplesAsFloat(float beats, int tempo)
{
    const float safeTempo = static_cast<float>(tempo < 1 ? 1 : tempo);
    const float minutes = beats / safeTempo;
    const float seconds = minutes * 60.0f;
    return seconds * static_cast<float>(Timing::kSampleRateHz);
}

} // namespace

int64_t Timing::beatsToSamples64(float beats, int tempo)
{
    const float samples = samplesAsFloat(beats, tempo);
    if (std::isnan(samples)) {
        return 0;
    }
    // 2^63 is exactly representable as a float; INT64_MAX is not.
    constexpr float kLimit = 9223372036854775808.0f;
    if (samples >= kLimit) {
        return std::numeric_limits<int64_t>::max();
    }
    if (samples < -kLimit) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(samples);
}

int Timing::beatsToSamples(float beats, int tempo)
{
    return saturatingTruncate(samplesAsFloat(beats, tempo));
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
