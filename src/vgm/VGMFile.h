#pragma once

#include "model/VGMHeader.h"
#include "settings/VellophoneStudio.h"

#include <QByteArray>

#include <cstdint>
#include <functional>

class Project;

// A whole VGM file around the encoded commands: the 128-byte header, the set-up that stands before the
// commands (PCM data block, bank seek, rhythm set-up), the DAC switch and the GD3 tag.
class VGMFile
{
public:
    static constexpr int kHeaderSize = VGMHeader::kSize;

    // The header for bodySize bytes between header and GD3 tag. totalSamples -1: an endless live stream;
    // loopOffset from the start of the file, 0 for none; gd3Length 0 for no tag.
    static QByteArray header(const Project& project, qsizetype bodySize, int64_t totalSamples, int loopOffset,
                             int gd3Length, const Vellophone_Studio::Profile& profile, int64_t loopSamples);

    // The PCM data block a file starts its commands with (0x67 0x66 type, 32-bit length, the bytes), whole;
    // empty when the first command is no data block. A length beyond the file is cut at its end.
    static QByteArray leadingDataBlock(const QByteArray& file);

    // The type byte of the PCM data block for a profile.
    static int dataBlockType(const Vellophone_Studio::Profile& profile);

    // The YM2612 DAC must be switched on where playback starts: PCM through the DAC of a plain target.
    static bool needsDacSwitch(const Project& project, const Vellophone_Studio::Profile& profile);

    // The start of a file: room for the header (finish fills it in), then the PCM data block, the bank seek
    // and the rhythm set-up. The encoded commands are appended to it, then finish completes it. capacity:
    // what the whole file will take at most, reserved once, so the file is never copied while it grows.
    static void begin(QByteArray& file, const Project& project, const Vellophone_Studio::Profile& profile,
                      const QByteArray& pcmData, qsizetype capacity);
    // The same taking the data block's bytes over: the file is built in their own buffer, whose bytes move
    // up by the length of the header and the block's own header, so that a sample ROM of hundreds of
    // megabytes is never held twice.
    static void begin(QByteArray& file, const Project& project, const Vellophone_Studio::Profile& profile,
                      QByteArray&& pcmData, qsizetype capacity);
    // The same with the data block's bytes appended by writePcm, straight into the file.
    static void begin(QByteArray& file, const Project& project, const Vellophone_Studio::Profile& profile,
                      const std::function<void(QByteArray&)>& writePcm, qsizetype capacity);
    // Appends the GD3 tag (may be empty) and writes the header. loopOffset from the start of the file, 0 for
    // none (a stream of no length never loops: a player would spin on it).
    static void finish(QByteArray& file, const Project& project, const Vellophone_Studio::Profile& profile,
                       int64_t totalSamples, int loopOffset, int64_t loopSamples, const QByteArray& tag);

    // Asks the system to back a large buffer that is written once, front to back, with huge pages where it can:
    // first touches of fresh memory are what such a buffer costs, and this makes them hundreds of times fewer.
    static void adviseLarge(QByteArray& buffer);
    // The same for bytes of reserved, not yet written memory.
    static void adviseLarge(void* data, size_t bytes);

private:
    // What stands between the data block and the commands: the bank seek and the rhythm set-up.
    static void beginCommands(QByteArray& file, const Project& project, const Vellophone_Studio::Profile& profile);
};
