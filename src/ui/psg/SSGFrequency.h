#pragma once

#include <QString>

// The SSG clock the program assumes, in hertz.
constexpr int kSSGClock = 3579545;

// "%1 Hz" for the frequency that an envelope period (0 to 65535) or a noise period (0 to 31) gives;
// period 0 reads "0 Hz".
QString ssgEnvelopeFrequencyText(int period);
QString ssgNoiseFrequencyText(int period);
