#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Synthesizes the factory drum kit: one sample per General MIDI percussion key from 35 to 82, unsigned
// 8-bit at 44,100 Hz with 128 as silence (the format the PCM channels play). Everything is computed from
// fixed formulas and a fixed-seed noise source, so every run gives the same bytes.
class DrumSynth
{
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kFirstKey = 35;
    static constexpr int kLastKey = 82;

    struct Sample {
        int key;
        QString name;
        QByteArray bytes;
    };

    // The 48 samples in key order.
    static std::vector<Sample> kit();
};
