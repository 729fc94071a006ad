#pragma once

#include "model/FMChannelSettings.h"
#include "model/OPLSettings.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

// Collects the instruments a VGM file plays: every distinct YM2612 patch that the music keys on, or every
// distinct YM2413 user tone, each with the octaves (blocks) it was keyed at. The reader follows the chips'
// register writes through the uncompressed command stream and builds a patch from the registers at each
// key-on. It steps over the device's own PCM commands in this program's files as well as the standard
// commands of other files. It never trusts the file: every field is cut to its register's width, the
// command stream may end anywhere, and the work per byte is bounded.
class VGMPatchReader
{
public:
    template <typename Patch>
    struct Found {
        Patch patch;
        // Ascending, each block once.
        QList<int> octaves;
    };
    using OPNPatches = QList<Found<FMChannelSettings>>;
    using OPLPatches = QList<Found<OPLSettings>>;

    // Larger than any real song's command stream; the reader stops there.
    static constexpr qint64 kMaxBytes = qint64(256) << 20;
    // More distinct instruments than any song plays; further new ones are not collected.
    static constexpr int kMaxPatches = 4096;
    // Where the commands start when the header's data offset is 0 or points into the header itself.
    static constexpr qint64 kDefaultDataStart = 0x40;

    // Patches in the order they were first keyed on. A file that cannot be opened, is not a regular file
    // or is shorter than its header gives none.
    static OPNPatches readOPN(const QString& path);
    static OPNPatches readOPN(QIODevice& input);
    static OPNPatches readOPNData(const QByteArray& data);
    static OPLPatches readOPL(const QString& path);
    static OPLPatches readOPL(QIODevice& input);
    static OPLPatches readOPLData(const QByteArray& data);

    // The YM2612 patch of one voice (0-5) as its registers hold it: port 0 for voices 0-2, port 1 for 3-5.
    static FMChannelSettings opnPatch(const quint8* portRegisters, int voice);
    // The YM2413 user tone as registers 0x00-0x07 hold it.
    static OPLSettings oplPatch(const quint8* registers);

    // A patch's sound fields as bytes: two patches are equal exactly when their keys are.
    static QByteArray key(const FMChannelSettings& patch);
    static QByteArray key(const OPLSettings& tone);
};
