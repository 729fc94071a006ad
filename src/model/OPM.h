#pragma once

#include "model/FMChannelSettings.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <map>
#include <string>

// Reads OPM patch text: plain-text banks of 4-operator FM patches, one block of lines per patch.
//
//   @:0 Name            header: the name is everything after the first run of white space
//   LFO: ...            not read
//   CH: PAN FL CON AMS PMS SLOT NE
//   M1: AR D1R D2R RR D1L TL KS MUL DT1 DT2 AMS-EN     operator 1
//   C1: ...                                           operator 2
//   M2: ...                                           operator 3
//   C2: ...                                           operator 4
//
// Lines after a header are taken by position, whatever their label. Empty lines and lines beginning
// with "//" between blocks are skipped.
class OPM
{
public:
    OPM() {}

    // Larger than any bank of patches; a larger file is not read.
    static constexpr qint64 kMaxTextBytes = qint64(4) << 20;

    // Patches by name (the name's UTF-8 bytes), in ascending byte order; a later patch of the same name
    // replaces an earlier one. A file that cannot be opened, is not a regular file or is larger than
    // kMaxTextBytes gives an empty map.
    static std::map<std::string, FMChannelSettings> parseOPM(const QString& path);
    // The same from text in memory (at most kMaxTextBytes).
    static std::map<std::string, FMChannelSettings> parseOPMText(const QByteArray& text);

    // A patch as a bank lists it: the name is the header line from its first run of white space on (that
    // white space kept), or the whole header when it has none.
    struct NamedPatch {
        QString name;
        FMChannelSettings patch;
    };
    // Every complete patch block in file order, names repeated as the file repeats them. A block cut short
    // (by the end of the file, by the next header, or by a line with fewer fields than are read) is left
    // out and reading goes on after it. The same file limits as parseOPM.
    static QList<NamedPatch> readPatchList(const QString& path);
    static QList<NamedPatch> readPatchListText(const QByteArray& text);
};
