/*
 * Builds projects whose only sound is a known sine, then measures recorded samples in the time
 * domain. Recordings are interleaved stereo, so frame i of the left channel is element 2 * i and
 * the right channel is not read. A caller would locate the sound first, as firstSound and
 * longestSteadyStretch return frame positions, and pass a stretch of it to measuredFrequency. That
 * function finds the pitch by comparing the signal with a delayed copy of itself.
 */
#include "device/support/SoundCheck.h"

#include "model/FMChannelSettings.h"
#include "model/Note.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Track.h"
#include "vgm/VGMStream.h"

#include <cmath>
#include <cstdlib>

void makeSineFMChannel(Project& project, int index)
{
    while (project.channelCount() <= index)
        project.addChannel();
    Channel& channel = project.getChannel(index);
    // The type comes first: the static_cast below is valid only while the channel's settings are
    // those of an FM channel.
    channel.setType(Channel::FM);
    auto* fm = static_cast<FMChannelSettings*>(channel.settings());
    fm->algorithm().setAlgorithm(7);
    fm->algorithm().setFeedback(0);
    for (size_t i = 0; i < fm->operators().size(); ++i) {
        OPNOperatorSettings& op = fm->operators()[i];
        op.setMul(1);
        OPNEnvelopeSettings& envelope = op.envelopeSettings();
        envelope.setAr(31);
        envelope.setT1l(i == 0 ? 0 : 127);
        envelope.setD1r(0);
        envelope.setT2l(0);
        envelope.setD2r(0);
        envelope.setRr(15);
    }
}

QByteArray oneNoteFMSong(Project& project)
{
    makeSineFMChannel(project, 0);
    project.setTempo(120);
    project.getPattern(0)->getTrack(0)->addItem(0.0f, Note(57, 2.0f, 100));
    project.playlist().addItem(0.0f, 0);
    project.setPlayMode(Project::SONG);
    VGMStream compiler(Vellophone_Studio::VellophoneApexPreset);
    return compiler.compile(project, false, nullptr, -1.0f, -1.0f, 0.0f, nullptr);
}

SoundRegion firstSound(const std::vector<short>& stereo, int threshold, size_t gapFrames)
{
    SoundRegion region;
    const size_t frames = stereo.size() / 2;
    size_t quiet = 0;
    for (size_t i = 0; i < frames; ++i) {
        const bool loud = std::abs(int(stereo[2 * i])) > threshold;
        if (!region.found) {
            if (loud) {
                region.found = true;
                region.firstFrame = region.lastFrame = i;
            }
            continue;
        }
        if (loud) {
            region.lastFrame = i;
            // Each loud frame restarts the count, so the zero crossings of a wave never add up to
            // a gap. Since lastFrame moves only on loud frames, the quiet tail is not part of the
            // region.
            quiet = 0;
        } else if (++quiet >= gapFrames) {
            break;
        }
    }
    return region;
}

size_t soundingFrames(const std::vector<short>& stereo, size_t first, size_t last, int threshold, size_t gapFrames)
{
    // Quiet frames are held back until a loud one follows. With gapFrames 220, 100 loud, 50 quiet
    // and 100 loud frames give 250; with 500 quiet ones between they give 200. Quiet at the very
    // end is not counted.
    size_t sounding = 0;
    size_t quiet = 0;
    for (size_t i = first; i <= last && 2 * i < stereo.size(); ++i) {
        if (std::abs(int(stereo[2 * i])) > threshold) {
            // A short dip is a wave crossing zero, part of the sound.
            if (quiet <= gapFrames)
                sounding += quiet;
            quiet = 0;
            ++sounding;
        } else {
            ++quiet;
        }
    }
    return sounding;
}

SoundRegion longestSteadyStretch(const std::vector<short>& stereo, size_t first, size_t last, int threshold,
                                 size_t gapFrames)
{
    SoundRegion best;
    SoundRegion current;
    size_t quiet = 0;
    for (size_t i = first; i <= last && 2 * i < stereo.size(); ++i) {
        if (std::abs(int(stereo[2 * i])) <= threshold) {
            if (++quiet > gapFrames)
                current.found = false;
            continue;
        }
        quiet = 0;
        if (!current.found) {
            current.found = true;
            current.firstFrame = i;
        }
        current.lastFrame = i;
        // Copying the stretch while it grows means nothing is left to do when the range ends
        // inside one. Of equal stretches the earliest stays.
        if (!best.found || current.lastFrame - current.firstFrame > best.lastFrame - best.firstFrame)
            best = current;
    }
    return best;
}

namespace {

double correlation(const std::vector<short>& stereo, size_t first, size_t count, size_t lag)
{
    double sum = 0;
    for (size_t i = first; i < first + count; ++i)
        sum += double(stereo[2 * i]) * double(stereo[2 * (i + lag)]);
    return sum;
}

} // namespace

double measuredFrequency(const std::vector<short>& stereo, size_t first, size_t count, double expectedHz)
{
    constexpr double kRate = 44100.0;
    constexpr int kPeriods = 10;
    const double expectedLag = kRate / expectedHz * kPeriods;
    // For 440 Hz ten periods are 1002.3 samples, so lags 972 to 1033 are tried. Nine or eleven
    // periods would match as well, but lie 10% away, outside the window.
    const size_t low = size_t(expectedLag * 0.97);
    const size_t high = size_t(expectedLag * 1.03) + 1;
    // The right neighbour of the highest lag reads up to frame first + count + high, which must
    // exist. A recording too short for that yields 0.
    if (first + count + high + 1 > stereo.size() / 2)
        return 0;
    size_t best = low;
    double bestValue = -1e300;
    for (size_t lag = low; lag <= high; ++lag) {
        const double value = correlation(stereo, first, count, lag);
        if (value > bestValue) {
            bestValue = value;
            best = lag;
        }
    }
    // A parabola through the peak and its neighbours places it between samples.
    const double left = correlation(stereo, first, count, best - 1);
    const double right = correlation(stereo, first, count, best + 1);
    const double denominator = left - 2 * bestValue + right;
    // Neighbours 6 and 8 around a peak of 10 give 0.5 * -2 / -6, a shift of 0.17 samples towards
    // the higher side. Three equal values would divide by zero, so they give no shift.
    const double shift = denominator != 0 ? 0.5 * (left - right) / denominator : 0;
    return kRate * kPeriods / (double(best) + shift);
}

double centsBetween(double hz, double referenceHz) { return 1200.0 * std::log2(hz / referenceHz); }
