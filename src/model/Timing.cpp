#include "model/Timing.h"

#include <cmath>
#include <limits>

int Timing::beatsToSamples(float beats, int tempo)
{
    const float safeTempo = static_cast<float>(tempo < 1 ? 1 : tempo);
    const float minutes = beats / safeTempo;
    const float seconds = minutes * 60.0f;
    return saturatingTruncate(seconds * static_cast<float>(kSampleRateHz));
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
