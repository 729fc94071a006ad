#pragma once

#include "settings/VellophoneStudio.h"

#include <QByteArray>

#include <cstdint>

class Project;

// A whole VGM file around the encoded commands: the 128-byte header, the set-up that stands before the
// commands (PCM data block, bank seek, rhythm set-up), the DAC switch and the GD3 tag.
class VGMFile
{
public:
    static constexpr int kHeaderSize = 0x80;

    // The header for bodySize bytes between header and GD3 tag. totalSamples -1: an endless live stream;
    // loopOffset from the start of the file, 0 for none; gd3Length 0 for no tag.
    static QByteArray header(const Project& project, qsizetype bodySize, int64_t totalSamples, int loopOffset,
                             int gd3Length, const Vellophone_Studio::Profile& profile, int64_t loopSamples);

    // The type byte of the PCM data block for a profile.
    static int dataBlockType(const Vellophone_Studio::Profile& profile);

    struct Layout {
        QByteArray commands;  // encoded commands, ending with 0x66
        QByteArray pcmData;   // the data bank's contents
        int64_t totalSamples;
        bool loops;           // the song or range loops (a stream of no length never does)
        int loopOffset;       // in commands
        int64_t loopSamples;  // the samples the loop covers
        int currentOffset;    // in commands: where playback starts (the DAC switch goes there)
        bool gd3;
    };
    // The file. loopOffsetOut and currentOffsetOut (may be null) receive the two offsets in the file.
    static QByteArray assemble(const Project& project, const Vellophone_Studio::Profile& profile,
                               const Layout& layout, int* loopOffsetOut, int* currentOffsetOut);
};
