/*
 * Pitch and level measurements on sample vectors, written as stateless functions that share
 * nothing but the constant for pi. Pitch is measured in the time domain from zero crossings, while
 * levels come either from a windowed in-place FFT over a block or from a single-frequency
 * recurrence over the whole signal. Rendered 16-bit audio goes through the double conversion
 * first, and a measured pitch can then be compared with a reference in cents.
 */
#include "emu/support/SignalAnalysis.h"

#include <cassert>
#include <cmath>
#include <complex>

namespace signal_analysis {

namespace {
const double kPi = 3.14159265358979323846;
}

double zeroCrossingFrequency(const std::vector<double>& samples, double sampleRate)
{
    if (samples.size() < 2)
        return 0.0;
    double mean = 0.0;
    for (double s : samples)
        mean += s;
    mean /= samples.size();

    // A crossing position is never negative, so -1 marks that none has been seen yet.
    double first = -1.0;
    double last = -1.0;
    long crossings = 0;
    for (size_t i = 1; i < samples.size(); i++) {
        double a = samples[i - 1] - mean;
        double b = samples[i] - mean;
        if (a < 0.0 && b >= 0.0) {
            // The straight line from a to b meets zero a / (a - b) of the way along: a = -1 and b
            // = 3 give a quarter of a sample past i - 1.
            double t = (i - 1) + a / (a - b);
            if (first < 0.0)
                first = t;
            last = t;
            crossings++;
        }
    }
    if (crossings < 2)
        return 0.0;
    // Crossings bound the periods, so there is one period fewer. With 11 crossings between
    // positions 100 and 1100 at 44100 Hz this is 10 * 44100 / 1000 = 441 Hz.
    return (crossings - 1) * sampleRate / (last - first);
}

std::vector<double> magnitudeSpectrum(const std::vector<double>& samples, size_t n)
{
    assert(n && (n & (n - 1)) == 0 && samples.size() >= n);
    std::vector<std::complex<double>> x(n);
    for (size_t i = 0; i < n; i++) {
        double p = 2 * kPi * i / n;
        // The weights run from 0.00006 at the edge to 1 in the middle of the block. The bins are
        // not rescaled for the window, so compare them with one another.
        double w = 0.35875 - 0.48829 * std::cos(p) + 0.14128 * std::cos(2 * p) - 0.01168 * std::cos(3 * p);
        x[i] = samples[i] * w;
    }
    // Iterative radix-2 FFT.
    for (size_t i = 1, j = 0; i < n; i++) {
        // Counts j upwards with its bits reversed, as the butterflies below need bit-reversed
        // input. For n = 8, i = 1, 2, 3 give j = 4, 2, 6; the i < j test swaps a pair once instead
        // of swapping it back.
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        std::complex<double> wl = std::polar(1.0, -2 * kPi / len);
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < len / 2; k++) {
                std::complex<double> u = x[i + k];
                std::complex<double> v = x[i + k + len / 2] * w;
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
    // The input is real, so bins above n / 2 would mirror those below.
    std::vector<double> mag(n / 2 + 1);
    for (size_t i = 0; i < mag.size(); i++)
        mag[i] = std::abs(x[i]);
    return mag;
}

double goertzelAmplitude(const std::vector<double>& samples, double freq, double sampleRate)
{
    double coeff = 2 * std::cos(2 * kPi * freq / sampleRate);
    double s1 = 0.0;
    double s2 = 0.0;
    for (double x : samples) {
        double s = x + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    // A sine of amplitude A over whole cycles of N samples has magnitude A * N / 2, hence the
    // factor 2 / N. Rounding can push a power near zero below it, and fabs keeps the root real.
    return 2 * std::sqrt(std::fabs(power)) / samples.size();
}

double cents(double measured, double reference)
{
    return 1200.0 * std::log2(measured / reference);
}

std::vector<double> toDouble(const std::vector<int16_t>& samples)
{
    return std::vector<double>(samples.begin(), samples.end());
}

} // namespace signal_analysis
