#pragma once

// Conversions between the model's beats and the sample counts of the compiled stream.
class Timing
{
public:
    // The compiled stream and the engine run at this rate.
    static constexpr int kSampleRateHz = 44100;
    static constexpr int kDefaultTempo = 120;

    // trunc(((beats / tempo) * 60) * 44100), every step in single precision and truncated toward zero,
    // never rounded, so that the compiler's waits and the PCM mix stay in step. A tempo below 1 (only a
    // damaged file holds one) counts as 1; results beyond the int range saturate, NaN gives 0.
    static int beatsToSamples(float beats, int tempo);

    // A float truncated toward zero into the int range: NaN gives 0, values beyond the range saturate.
    static int saturatingTruncate(float value);

    Timing() = delete;
};
