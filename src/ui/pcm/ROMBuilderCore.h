#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

// A sample ROM built from raw sample files, laid out and written by ROM: the samples back to back after
// the header, in the order of the rows.
namespace ROMBuilderCore {

// The reader's sample length is 16 bits and so is the count.
constexpr qint64 kMaxSampleBytes = 65535;
constexpr int kMaxRows = 65535;

// What a source file contributes: at most kMaxSampleBytes; 0 for a missing file or anything but a
// regular file.
qint64 sourceBytes(const QString& path);

// Why a dropped file cannot become a row ("not raw 8-bit PCM, .pcm"); empty when it can. A row takes a
// readable regular file whose suffix is exactly "pcm".
QString dropRefusal(const QString& path);

// A name as the header stores it: UTF-8 without zero bytes (a zero would end the name early).
QByteArray nameBytes(const QString& name);

// The header length for these names.
qint64 headerBytes(const QStringList& names);

// The offset of each row's data, given each row's contributed bytes (parallel to names).
QList<qint64> offsets(const QStringList& names, const QList<qint64>& sampleBytes);

// The header for these names and sample lengths; empty when it cannot be written (too many rows, or
// offsets past the 32-bit range).
QByteArray header(const QStringList& names, const QList<qint64>& sampleBytes);

// The size label's text for a total of sample bytes: "Size: 900 B", "Size: 64 kB".
QString sizeText(uint32_t totalBytes);

// Writes the ROM at target from the rows (names and source paths, parallel lists). Reads at most
// kMaxSampleBytes of each source and builds the header from the bytes it read; a missing source gives an
// empty sample. The target is replaced only when the whole file was written. On failure gives false and
// a message in error (when given), and leaves the target as it was.
bool write(const QString& target, const QStringList& names, const QStringList& files, QString* error = nullptr);

} // namespace ROMBuilderCore
