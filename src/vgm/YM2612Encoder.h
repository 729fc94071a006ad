#pragma once

#include <QByteArray>

#include <array>
#include <vector>

class FMChannelSettings;

// Register writes of the YM2612 (OPN2): six FM voices on two ports of three, the LFO and the DAC.
//
//   port 0 0x22   LFO: bit 3 on, bits 0-2 frequency          port 0 0x28  key: operators 4-7, voice code 0-2/4-6
//   port 0 0x2A   DAC level                                  port 0 0x2B  bit 7: DAC replaces voice 6
//   0x30 + r      detune, multiple        0x40 + r  total level      0x50 + r  rate scaling, attack
//   0x60 + r      AM, decay 1             0x70 + r  decay 2          0x80 + r  sustain level, release
//   0xA4/0xA0 + c block and F-number      0xB0 + c  feedback, algorithm
//   0xB4 + c      stereo outputs, AM and FM sensitivity
// with c the voice within its port and r = c + the operator's slot offset.
class YM2612Encoder
{
public:
    static constexpr int kVoices = 6;

    // Carrier operators (0-based, operator 1 first) of each algorithm.
    static const std::array<std::vector<int>, 8> carriers;
    // Register offset of each operator (1 to 4) within a voice's block: operators 2 and 3 are crossed.
    static constexpr std::array<int, 4> kOperatorSlot = {0, 8, 4, 12};

    // Total level of a carrier with level tl for channel volume v and velocity e: 0 loudest .. 127.
    static int carrierLevel(int tl, int v, int e);

    static void writeFrequency(QByteArray& out, int voice, int block, int fnumber);
    // The carriers' levels for the note's volume and velocity.
    static void writeCarrierLevels(QByteArray& out, int voice, const FMChannelSettings& settings, int v, int e);
    // All four operators on, or all off.
    static void writeKey(QByteArray& out, int voice, bool on);
    static void writeInstrument(QByteArray& out, int voice, const FMChannelSettings& settings, int v, int e);
    // 0 off, 1..8 on at frequency 0..7.
    static void writeLFO(QByteArray& out, int mode);
    static void writeDacOn(QByteArray& out);
    static void writeDacLevel(QByteArray& out, int level);
    static constexpr int kDacOnSize = 3;
};
