#include "model/ROM.h"

#include "model/BoundedRead.h"
#include "model/ByteOrder.h"
#include "model/Project.h"
#include "model/SafeFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <numeric>
#include <limits>

namespace {

// Offsets are 32-bit and a sample is at most 65,535 bytes: nothing past this can belong to a sample.
constexpr qint64 kAddressableBytes = qint64(std::numeric_limits<uint32_t>::max());

constexpr qint64 kChunkBytes = 64 * 1024;

// No sample set needs more: 65,535 entries with names of 256 bytes. They keep a header read from any file
// small in memory.
constexpr qint64 kMaxHeaderBytes = qint64(16) << 20;
constexpr qint64 kMaxNameBytes = 4096;

QByteArray nameBytes(const QString& name)
{
    QByteArray utf8 = name.toUtf8();
    const int nul = utf8.indexOf('\0');
    if (nul >= 0) {
        utf8.truncate(nul);
    }
    return utf8;
}

// Reads the header with a forward byte stream over the file, so that a header cut short (or a name
// without terminator running to the end) ends the list without reading past the end of the file.
class HeaderReader
{
public:
    HeaderReader(QIODevice& file, qint64 limit)
        : m_file(file)
        , m_left(limit)
    {
    }

    bool byte(uint8_t& value)
    {
        if (m_pos == m_buffer.size()) {
            if (m_left <= 0) {
                return false;
            }
            m_buffer = m_file.read(std::min(m_left, kChunkBytes));
            m_pos = 0;
            if (m_buffer.isEmpty()) {
                m_left = 0;
                return false;
            }
            m_left -= m_buffer.size();
        }
        value = uint8_t(m_buffer[m_pos++]);
        return true;
    }

    bool u16(uint16_t& value)
    {
        uint8_t bytes[2];
        if (!this->bytes(bytes, 2)) {
            return false;
        }
        value = ByteOrder::readLE16(bytes);
        return true;
    }

    bool u32(uint32_t& value)
    {
        uint8_t bytes[4];
        if (!this->bytes(bytes, 4)) {
            return false;
        }
        value = ByteOrder::readLE32(bytes);
        return true;
    }

    bool bytes(uint8_t* out, int count)
    {
        for (int i = 0; i < count; ++i) {
            if (!byte(out[i])) {
                return false;
            }
        }
        return true;
    }

    // A name longer than maxBytes fails: the caller knows no valid header could hold it.
    bool name(QByteArray& text, qint64 maxBytes)
    {
        text.clear();
        for (;;) {
            // Scan the rest of the buffer for the terminator in one go.
            if (m_pos < m_buffer.size()) {
                const int zero = m_buffer.indexOf('\0', m_pos);
                const int end = zero >= 0 ? zero : int(m_buffer.size());
                if (text.size() + (end - m_pos) > maxBytes) {
                    return false;
                }
                text.append(m_buffer.constData() + m_pos, end - m_pos);
                if (zero >= 0) {
                    m_pos = zero + 1;
                    return true;
                }
                m_pos = end;
            }
            uint8_t b = 0;
            if (!byte(b)) {
                return false;
            }
            if (b == 0) {
                return true;
            }
            if (text.size() >= maxBytes) {
                return false;
            }
            text.append(char(b));
        }
    }

private:
    QIODevice& m_file;
    qint64 m_left;
    QByteArray m_buffer;
    int m_pos = 0;
};

} // namespace

ROM::ROM(const QString& path)
    : m_path(path)
{
    if (path.isEmpty()) {
        return;
    }
    // Only a regular file: a device or a pipe could block or never end.
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    readHeader(file, std::min(file.size(), kAddressableBytes));
}

ROM::ROM(const QString& path, const QByteArray& bytes)
    : m_path(path)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    readHeader(buffer, std::min<qint64>(bytes.size(), kAddressableBytes));
}

void ROM::readHeader(QIODevice& device, qint64 fileBytes)
{
    HeaderReader reader(device, fileBytes);
    uint16_t count = 0;
    bool complete = false;
    qint64 headerBytes = 2;
    if (reader.u16(count)) {
        complete = true;
        QByteArray name;
        for (int i = 0; i < count; ++i) {
            uint32_t offset = 0;
            if (!reader.u32(offset)) {
                complete = false;
                break;
            }
            // The header ends where the first sample starts: a name reaching past that cannot be one,
            // and reading on would pull an arbitrary file into memory as a single name.
            const qint64 firstStart = m_offsets.isEmpty() ? qint64(offset) : qint64(m_offsets.first());
            const qint64 room = std::min(firstStart, kMaxHeaderBytes) - headerBytes - 5;
            if (!reader.name(name, std::clamp<qint64>(room, 0, kMaxNameBytes))) {
                complete = false;
                break;
            }
            m_offsets.append(offset);
            m_names.append(QString::fromUtf8(name));
            m_sources.append(i);
            headerBytes += 4 + name.size() + 1;
        }
    }
    m_size = uint32_t(fileBytes);

    // The layout every ROM writer keeps: samples from the end of the header on, in order, inside the
    // file. An empty ROM is its count alone.
    m_sampleROM = complete;
    if (complete && m_offsets.isEmpty()) {
        m_sampleROM = fileBytes == 2;
    } else if (complete) {
        m_sampleROM = m_offsets.first() == headerBytes;
        for (int i = 1; m_sampleROM && i < m_offsets.size(); ++i) {
            m_sampleROM = m_offsets[i] >= m_offsets[i - 1];
        }
        m_sampleROM = m_sampleROM && m_offsets.last() <= fileBytes;
    }
}

ROM::File ROM::load(const Project& project)
{
    return load(project.pcmFile());
}

ROM::File ROM::load(const QString& path)
{
    File file;
    file.path = path;
    file.rom.m_path = path;
    if (path.isEmpty()) {
        return file;
    }
    const QFileInfo info(path);
    if (!info.exists()) {
        file.problem = Problem::Missing;
        return file;
    }
    if (!info.isFile()) {
        file.problem = Problem::NotRegular;
        return file;
    }
    if (info.size() > kMaxFileBytes) {
        file.problem = Problem::TooLarge;
        return file;
    }
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly)) {
        file.problem = Problem::Unreadable;
        return file;
    }
    // The header alone tells most other files apart: only a sample ROM's body is read whole.
    ROM header;
    header.readHeader(input, std::min(input.size(), kAddressableBytes));
    if (!header.isSampleROM()) {
        file.problem = Problem::NotSampleROM;
        return file;
    }
    if (!input.seek(0)) {
        file.problem = Problem::Unreadable;
        return file;
    }
    // Bounded even if the file grows after the check.
    QByteArray bytes = readBounded(input, kMaxFileBytes);
    if (bytes.size() > kMaxFileBytes) {
        file.problem = Problem::TooLarge;
        return file;
    }
    if (input.error() != QFileDevice::NoError) {
        file.problem = Problem::Unreadable;
        return file;
    }
    // Header and bytes come from the one read, so they always describe the same file.
    return loadData(path, bytes);
}

ROM::File ROM::loadData(const QString& path, const QByteArray& bytes)
{
    File file;
    file.path = path;
    file.rom.m_path = path;
    if (bytes.size() > kMaxFileBytes) {
        file.problem = Problem::TooLarge;
        return file;
    }
    ROM rom(path, bytes);
    if (!rom.isSampleROM()) {
        file.problem = Problem::NotSampleROM;
        return file;
    }
    file.problem = Problem::None;
    file.rom = std::move(rom);
    file.bytes = bytes;
    return file;
}

QString ROM::File::status() const
{
    const QString name = QFileInfo(path).fileName();
    switch (problem) {
    case Problem::None:
        return QCoreApplication::translate("ROM", "PCM ROM %1 included.").arg(name);
    case Problem::NoFile:
        return QString();
    case Problem::Missing:
        return QCoreApplication::translate("ROM", "PCM ROM %1 not found: no PCM data included.").arg(name);
    case Problem::NotRegular:
        return QCoreApplication::translate("ROM", "PCM ROM %1 is not a regular file: no PCM data included.").arg(name);
    case Problem::TooLarge:
        return QCoreApplication::translate("ROM", "PCM ROM %1 is too large: no PCM data included.").arg(name);
    case Problem::Unreadable:
        return QCoreApplication::translate("ROM", "PCM ROM %1 could not be read: no PCM data included.").arg(name);
    case Problem::NotSampleROM:
        return QCoreApplication::translate("ROM", "%1 is not a PCM sample ROM: no PCM data included.").arg(name);
    }
    return QString();
}

uint16_t ROM::size(int index) const
{
    const uint32_t end = index + 1 < m_offsets.size() ? m_offsets[index + 1] : m_size;
    return uint16_t(end - m_offsets[index]);
}

QByteArray ROM::header() const
{
    QList<QByteArray> names;
    names.reserve(m_names.size());
    for (const QString& name : m_names) {
        names.append(nameBytes(name));
    }
    return encodeHeader(names, m_offsets);
}

QByteArray ROM::encodeHeader(const QList<QByteArray>& names, const QList<uint32_t>& offsets)
{
    QByteArray bytes;
    bytes.reserve(headerBytes(names));
    ByteOrder::appendLE16(bytes, uint16_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i) {
        ByteOrder::appendLE32(bytes, i < offsets.size() ? offsets[i] : 0);
        bytes.append(names[i]);
        bytes.append('\0');
    }
    return bytes;
}

qint64 ROM::headerBytes(const QList<QByteArray>& names)
{
    qint64 bytes = 2;
    for (const QByteArray& name : names) {
        bytes += 4 + name.size() + 1;
    }
    return bytes;
}

QList<qint64> ROM::layout(const QList<QByteArray>& names, const QList<qint64>& sampleBytes)
{
    QList<qint64> starts;
    starts.reserve(names.size());
    qint64 position = headerBytes(names);
    for (qsizetype i = 0; i < names.size(); ++i) {
        starts.append(position);
        position += i < sampleBytes.size() ? sampleBytes[i] : 0;
    }
    return starts;
}

QByteArray ROM::encodeLayout(const QList<QByteArray>& names, const QList<qint64>& sampleBytes)
{
    if (names.size() > kMaxSamples) {
        return {};
    }
    QList<uint32_t> offsets;
    offsets.reserve(names.size());
    for (qint64 start : layout(names, sampleBytes)) {
        if (start > kAddressableBytes) {
            return {};
        }
        offsets.append(uint32_t(start));
    }
    return encodeHeader(names, offsets);
}

ROM::WriteError ROM::write(const QString& target, const QList<QByteArray>& names, const QList<QByteArray>& samples,
                           QString* deviceError)
{
    QList<qint64> lengths;
    lengths.reserve(samples.size());
    for (const QByteArray& bytes : samples) {
        lengths.append(bytes.size());
    }
    const QByteArray head = encodeLayout(names, lengths);
    if (head.isEmpty()) {
        return WriteError::DoesNotFit;
    }
    const QString failed = SafeFile::write(target, QList<QByteArray>{head} + samples);
    if (!failed.isNull()) {
        if (deviceError) {
            *deviceError = failed;
        }
        return WriteError::CannotWrite;
    }
    return WriteError::None;
}

void ROM::remove(int index)
{
    if (index < 0 || index >= m_offsets.size()) {
        return;
    }
    const uint32_t removedBytes = size(index);
    // The header loses just this entry: its offset, its name and the terminator.
    const uint32_t shrink = uint32_t(4 + nameBytes(m_names[index]).size() + 1);
    m_offsets.removeAt(index);
    m_names.removeAt(index);
    m_sources.removeAt(index);
    for (int i = 0; i < m_offsets.size(); ++i) {
        m_offsets[i] -= i < index ? shrink : shrink + removedBytes;
    }
    m_size -= removedBytes + shrink;
}

bool ROM::save(const QString& target, QString* reason)
{
    const auto unreadable = [this, reason] {
        if (reason) {
            *reason = QCoreApplication::translate("ROM", "%1 could not be read").arg(QFileInfo(m_path).fileName());
        }
        return false;
    };
    // The file as it is on disk now: its samples are copied by their index in this header.
    const ROM onDisk(m_path);
    for (int source : m_sources) {
        if (source >= onDisk.count()) {
            return unreadable();
        }
    }
    QList<QByteArray> samples;
    samples.reserve(m_sources.size());
    if (!m_sources.isEmpty()) {
        QFile input(m_path);
        if (!input.open(QIODevice::ReadOnly)) {
            return unreadable();
        }
        for (int source : m_sources) {
            // A sample that would run past the end of the file is cut at the end.
            const qint64 start = onDisk.offsets()[source];
            const qint64 available = std::max<qint64>(0, qint64(onDisk.fileSize()) - start);
            const qint64 length = std::min<qint64>(onDisk.size(source), available);
            QByteArray bytes;
            if (length > 0) {
                if (!input.seek(start)) {
                    return unreadable();
                }
                bytes = input.read(length);
                if (bytes.size() != length) {
                    return unreadable();
                }
            }
            samples.append(bytes);
        }
    }

    // The offsets follow from the bytes actually copied, so the header always matches the data even
    // when the file changed since it was read; normally they equal the ones remove() worked out.
    QList<QByteArray> names;
    QList<qint64> lengths;
    for (int i = 0; i < samples.size(); ++i) {
        names.append(nameBytes(m_names[i]));
        lengths.append(samples[i].size());
    }
    QString failed;
    switch (write(target, names, samples, &failed)) {
    case WriteError::None:
        break;
    case WriteError::DoesNotFit:
        if (reason) {
            *reason = QCoreApplication::translate("ROM", "the samples do not fit in a ROM");
        }
        return false;
    case WriteError::CannotWrite:
        if (reason) {
            *reason = failed;
        }
        return false;
    }
    ROM written(*this);
    const QList<qint64> starts = layout(names, lengths);
    for (int i = 0; i < samples.size(); ++i) {
        written.m_offsets[i] = uint32_t(starts[i]);
    }
    written.m_size = uint32_t(headerBytes(names) + std::accumulate(lengths.begin(), lengths.end(), qint64(0)));
    written.m_path = target;
    written.m_sampleROM = true;
    for (int i = 0; i < written.m_sources.size(); ++i) {
        written.m_sources[i] = i;
    }
    *this = std::move(written);
    return true;
}
