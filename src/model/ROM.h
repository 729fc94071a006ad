#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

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

    // Reads the header of path. An empty path, a missing file or anything but a regular file gives a ROM
    // without samples and size 0 (with that path). A header cut short keeps the entries read in full.
    explicit ROM(const QString& path = QString());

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

    // Drops one sample in memory and moves the later ones (and the data, since the header shrinks)
    // down; the file is not touched until save().
    void remove(int index);

    // Writes a ROM file at target holding the present samples, copied from the file at path() (which may
    // be target itself). Samples are taken by their place in the file, never by name, since names may
    // repeat. On success the ROM describes and points at the written file; on failure nothing on disk
    // changes, the ROM keeps its path and false is returned.
    bool save(const QString& target);

private:
    QString m_path;
    QList<uint32_t> m_offsets;
    QStringList m_names;
    uint32_t m_size = 0;
    // For each present sample, its index in the header of the file at m_path.
    QList<int> m_sources;
};
