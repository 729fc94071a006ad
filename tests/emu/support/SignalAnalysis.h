// Measurements on rendered audio shared by the engine tests: pitch and spectrum.
#ifndef TESTS_EMU_SIGNAL_ANALYSIS_H
#define TESTS_EMU_SIGNAL_ANALYSIS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace signal_analysis {

// Fundamental from the rising zero crossings (linearly interpolated) of the signal with its
// mean removed: periods counted between the first and the last crossing. 0 when fewer than two.
double zeroCrossingFrequency(const std::vector<double>& samples, double sampleRate);

// Magnitude spectrum of the first power-of-two block (size n) of the samples, weighted by a
// 4-term Blackman-Harris window; bin i is at i * sampleRate / n. Returns n / 2 + 1 bins.
std::vector<double> magnitudeSpectrum(const std::vector<double>& samples, size_t n);

// Magnitude of one frequency over the whole signal (Goertzel), normalised to the amplitude of a
// sine wave that completes whole cycles in it.
double goertzelAmplitude(const std::vector<double>& samples, double freq, double sampleRate);

// Cents from reference to measured.
double cents(double measured, double reference);

std::vector<double> toDouble(const std::vector<int16_t>& samples);

} // namespace signal_analysis

#endif
