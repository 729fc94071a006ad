#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class Project;

// A PCM sample ROM file: a header listing every sample by start offset and name, then the raw sample
// bytes. All numbers little-endian:
//   u16 count, then count times { u32 absolute offset, UTF-8 name, 0x00 }, then the sample data.
// A sample's size is not stored: it runs to the next sample's offset (the last one to the end of the
// file), taken modulo 65,536, so samples are at most 65,535 bytes long.
//
// A ROM value is a snapshot of a file's header; it never keeps the file open. After remove() it describes
// the file that save() will write.
class ROM
{
public:
    // Largest number of samples the 16-bit count can name.
    static constexpr int kMaxSamples = 0xFFFF;

    // Largest ROM file read into memory. The format could address about 4 GiB, but no real sample set
    // comes near this, and a stream holding more PCM data than this is refused by the player anyway.
    static constexpr qint64 kMaxFileBytes = qint64(256) << 20;

    // Reads the header of path. An empty path, a missing file or anything but a regular file gives a ROM
    // without samples and size 0 (with that path). A header cut short keeps the entries read in full.
    explicit ROM(const QString& path = QString());

    // True when the header describes a sample ROM: every entry read in full, the first sample starting
    // right after the header and each later one at or after the one before, all within the file. An
    // arbitrary file (a text, a key, an image) fails these checks.
    bool isSampleROM() const { return m_sampleROM; }

    // What reading a PCM ROM file for its sample bytes gave.
    enum class Problem {
        None,         // read in full: rom and bytes hold the file
        NoFile,       // no path given
        Missing,      // nothing at the path
        NotRegular,   // a folder, a pipe, a device
        TooLarge,     // above kMaxFileBytes
        Unreadable,   // could not be opened or read
        NotSampleROM, // read, but its header is not a sample ROM's
    };

    struct File;

    // The one way the program reads a PCM ROM's bytes: only a regular file up to kMaxFileBytes, read
    // once, and used only when it passes the header checks (isSampleROM). Anything else gives no samples
    // and no bytes, so a project naming some other file never carries that file's bytes anywhere.
    static File load(const QString& path);
    // The project's ROM, its stored name resolved against the project's folder.
    static File load(const Project& project);
    // The checks of load on a file's bytes already in memory (path only names it).
    static File loadData(const QString& path, const QByteArray& bytes);

    ROM(const ROM&) = default;
    ROM(ROM&&) = default;
    ROM& operator=(const ROM&) = default;
    ROM& operator=(ROM&&) = default;

    const QString& path() const { return m_path; }
    const QList<uint32_t>& offsets() const { return m_offsets; }
    const QStringList& names() const { return m_names; }
    int count() const { return static_cast<int>(m_names.size()); }
    // The file's size in bytes when read, kept up to date by remove().
    uint32_t fileSize() const { return m_size; }

    // Bytes of sample index (0 to count - 1): the next start (or the file size) minus its own start,
    // modulo 65,536.
    uint16_t size(int index) const;

    // The header bytes for the present samples.
    QByteArray header() const;

    // The one writer of the format, for every file the program makes. names are as stored: UTF-8
    // without zero bytes.
    static QByteArray encodeHeader(const QList<QByteArray>& names, const QList<uint32_t>& offsets);
    static qint64 headerBytes(const QList<QByteArray>& names);
    // Where each sample starts when the samples follow the header back to back.
    static QList<qint64> layout(const QList<QByteArray>& names, const QList<qint64>& sampleBytes);
    // The header of that layout; empty when it cannot be written (more than kMaxSamples, or offsets past
    // the 32-bit range).
    static QByteArray encodeLayout(const QList<QByteArray>& names, const QList<qint64>& sampleBytes);

    enum class WriteError { None, DoesNotFit, CannotWrite };
    // Writes the header and the samples (parallel to names) at target, replacing it only once the whole
    // file is on the disk (SafeFile). On CannotWrite, deviceError (when given) says why.
    static WriteError write(const QString& target, const QList<QByteArray>& names, const QList<QByteArray>& samples,
                            QString* deviceError = nullptr);

    // Drops one sample in memory and moves the later ones (and the data, since the header shrinks)
    // down; the file is not touched until save().
    void remove(int index);

    // Writes a ROM file at target holding the present samples, copied from the file at path() (which may
    // be target itself). Samples are taken by their place in the file, never by name, since names may
    // repeat. On success the ROM describes and points at the written file; on failure nothing on disk
    // changes, the ROM keeps its path and false is returned, with the reason in reason (when given).
    bool save(const QString& target, QString* reason = nullptr);

private:
    // Reads the header from bytes already in memory.
    ROM(const QString& path, const QByteArray& bytes);
    void readHeader(class QIODevice& device, qint64 bytes);

    QString m_path;
    QList<uint32_t> m_offsets;
    QStringList m_names;
    uint32_t m_size = 0;
    bool m_sampleROM = false;
    // For each present sample, its index in the header of the file at m_path.
    QList<int> m_sources;
};

// What reading a PCM ROM file for its sample bytes gave.
struct ROM::File {
    QString path; // as resolved
    Problem problem = Problem::NoFile;
    ROM rom;          // the header; without samples unless problem is None
    QByteArray bytes; // the whole file; empty unless problem is None

    bool usable() const { return problem == Problem::None; }
    // A status line naming the file and what became of it ("PCM ROM drums.rom included."); empty
    // when there is no file.
    QString status() const;
};
