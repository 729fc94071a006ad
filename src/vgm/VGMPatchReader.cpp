#include "vgm/VGMPatchReader.h"

#include "model/ByteOrder.h"
#include "model/LoadCheck.h"
#include "model/VGMHeader.h"
#include "vgm/YM2612Encoder.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <array>

namespace {

// The header up to and including the data offset: enough to find the commands.
constexpr qint64 kHeaderBytes = VGMHeader::kDataOffsetField + 4;

// The command stream, read through a buffer so that a file of any size costs a fixed amount of memory.
class CommandStream
{
public:
    explicit CommandStream(QIODevice& input)
        : m_input(input)
    {
    }

    bool atEnd()
    {
        return !fill();
    }

    // False at the end of the data: the command in progress is cut short.
    bool byte(quint8& value)
    {
        if (!fill())
            return false;
        value = quint8(m_buffer[m_position++]);
        ++m_consumed;
        return true;
    }

    bool u32(quint32& value)
    {
        quint8 b[4];
        for (quint8& part : b) {
            if (!byte(part))
                return false;
        }
        value = ByteOrder::readLE32(b);
        return true;
    }

    // Skips count bytes, or to the end of the data.
    bool skip(quint64 count)
    {
        while (count > 0) {
            if (!fill())
                return false;
            const quint64 available = quint64(m_buffer.size() - m_position);
            const quint64 step = std::min(count, available);
            m_position += qsizetype(step);
            m_consumed += qint64(step);
            count -= step;
        }
        return true;
    }

    qint64 consumed() const { return m_consumed; }

private:
    bool fill()
    {
        if (m_position < m_buffer.size())
            return true;
        if (m_consumed >= VGMPatchReader::kMaxBytes)
            return false;
        constexpr qint64 kChunk = 64 * 1024;
        m_buffer = m_input.read(std::min(kChunk, VGMPatchReader::kMaxBytes - m_consumed));
        m_position = 0;
        return !m_buffer.isEmpty();
    }

    QIODevice& m_input;
    QByteArray m_buffer;
    qsizetype m_position = 0;
    qint64 m_consumed = 0;
};

// Standard VGM gives 0xD0-0xDF to the OPL4, the OPX, the SCC, the 054539, the C140 and the two Ensoniq chips,
// three operand bytes each, and keeps 0xF0-0xFF in reserve with four. This program's device takes both
// ranges for its PCM mixer with shorter operands, and its files clock none of those chips, so a file that
// clocks none of them reads them the device's way: a standard file that writes 0xDn clocks its chip, and one
// that clocks none never holds the command.
struct Dialect {
    bool deviceCommands = true;
};

constexpr quint32 kFirstVersionWithMoreChips = 0x151;
// Clocks of the chips standard VGM addresses with 0xD0-0xDF.
constexpr qint64 kSharedCommandClocks[] = {0x60, 0x64, 0x9C, 0xA0, 0xA8, 0xCC, 0xD0};
constexpr qint64 kHeaderScan = 0xD4;

// Moves the stream to the first command and tells how the file lays out the shared commands. False when
// the header is incomplete or the commands lie past the end of the data.
bool seekCommands(CommandStream& stream, Dialect& dialect)
{
    std::array<quint8, kHeaderScan> header{};
    for (qint64 i = 0; i < kHeaderBytes; ++i) {
        if (!stream.byte(header[size_t(i)]))
            return false;
    }
    // Offsets are counted from their own field; one that points into the header means the usual start.
    qint64 start = qint64(VGMHeader::target(header.data(), VGMHeader::kDataOffsetField));
    if (start < VGMPatchReader::kDefaultDataStart)
        start = VGMPatchReader::kDefaultDataStart;
    // Only what lies before the commands is header; older versions have no fields for the other chips.
    const qint64 headerEnd = std::min(start, kHeaderScan);
    for (qint64 i = kHeaderBytes; i < headerEnd; ++i) {
        if (!stream.byte(header[size_t(i)]))
            return false;
    }
    if (VGMHeader::field(header.data(), VGMHeader::kVersionField) >= kFirstVersionWithMoreChips) {
        for (qint64 clock : kSharedCommandClocks) {
            if (clock + 4 <= headerEnd && VGMHeader::field(header.data(), int(clock)) != 0)
                dialect.deviceCommands = false;
        }
    }
    return stream.skip(quint64(start - headerEnd)) && !stream.atEnd();
}

// A command's operand bytes after the command byte, by the VGM format's ranges and the device's own
// commands; -1 for a command whose length is read from its operands (data blocks and runs of DAC levels).
int operandBytes(quint8 command, const Dialect& dialect)
{
    if (command >= 0x30 && command <= 0x3F)
        return 1;
    if (command >= 0x40 && command <= 0x4E)
        return 2;
    if (command == 0x4F || command == 0x50)
        return 1;
    if (command >= 0x51 && command <= 0x5F)
        return 2;
    if (command == 0x61)
        return 2;
    if (command == 0x64)
        return 3;
    if (command == 0x67 || command == 0x97)
        return -1;
    if (command == 0x68)
        return 11;
    if (command == 0x90 || command == 0x91 || command == 0x95)
        return 4;
    if (command == 0x92)
        return 5;
    if (command == 0x93)
        return 10;
    if (command == 0x94)
        return 1;
    // The device's PCM time: a sample count.
    if (command == 0x96)
        return 4;
    if (command >= 0xA0 && command <= 0xBF)
        return 2;
    if (command >= 0xC0 && command <= 0xCF)
        return 3;
    // The device's voice length (16 bits), voice start (32 bits) and volume shift (8 bits).
    if (command >= 0xD0 && command <= 0xDF)
        return dialect.deviceCommands ? 2 : 3;
    if (command >= 0xE0 && command <= 0xEF)
        return 4;
    if (command >= 0xF0)
        return dialect.deviceCommands ? 1 : 4;
    // 0x62, 0x63, 0x66, 0x70-0x8F and the unused codes.
    return 0;
}

// A command with a length field: 0x67 0x66 tt ssssssss data, or the device's 0x97 xx nnnnnnnn levels.
bool skipVariable(CommandStream& stream, quint8 command)
{
    quint8 marker = 0, type = 0;
    quint32 size = 0;
    if (!stream.byte(marker))
        return false;
    if (command == 0x67 && !stream.byte(type))
        return false;
    if (!stream.u32(size))
        return false;
    return stream.skip(size);
}

// Walks the command stream, handing every write with two operands (command, register, value) to the
// visitor; stops at the end of the data (0x66) or of the file.
template <typename Visitor>
void walk(QIODevice& input, Visitor&& visit)
{
    CommandStream stream(input);
    Dialect dialect;
    if (!seekCommands(stream, dialect))
        return;
    quint8 command = 0;
    while (stream.byte(command)) {
        if (command == 0x66)
            return;
        const int operands = operandBytes(command, dialect);
        if (operands < 0) {
            if (!skipVariable(stream, command))
                return;
            continue;
        }
        if (command == 0x51 || command == 0x52 || command == 0x53) {
            quint8 reg = 0, value = 0;
            if (!stream.byte(reg) || !stream.byte(value))
                return;
            visit(command, reg, value);
            continue;
        }
        if (!stream.skip(quint64(operands)))
            return;
    }
}

} // namespace

QByteArray VGMPatchReader::key(const FMChannelSettings& patch)
{
    QByteArray bytes;
    bytes.reserve(48);
    for (const OPNOperatorSettings& op : patch.operators()) {
        const OPNEnvelopeSettings& e = op.envelopeSettings();
        for (int value : {e.ar(), e.t1l(), e.d1r(), e.t2l(), e.d2r(), e.rr(), op.mul(), op.dt(), op.rs(),
                          int(op.am())})
            bytes.append(char(value));
    }
    for (int value : {patch.algorithm().algorithm(), patch.algorithm().feedback(), patch.lfo().ams(),
                      patch.lfo().fms()})
        bytes.append(char(value));
    return bytes;
}

QByteArray VGMPatchReader::key(const OPLSettings& tone)
{
    QByteArray bytes;
    for (const OPLOperatorSettings& op : tone.operators()) {
        const OPLEnvelopeSettings& e = op.envelopeSettings();
        for (int value : {e.type(), e.ar(), e.dr(), e.sl(), e.rr(), e.tl(), op.multi(), op.ksl(), int(op.am()),
                          int(op.vib()), int(op.ksr()), int(op.d())})
            bytes.append(char(value));
    }
    bytes.append(char(tone.tl()));
    bytes.append(char(tone.fb()));
    return bytes;
}

namespace {

// The distinct patches in order of first appearance, each with its octaves.
template <typename Patch>
class Collection
{
public:
    void add(const Patch& patch, int octave)
    {
        const QByteArray id = VGMPatchReader::key(patch);
        auto row = m_rows.constFind(id);
        if (row == m_rows.constEnd()) {
            if (m_found.size() >= VGMPatchReader::kMaxPatches)
                return;
            row = m_rows.insert(id, int(m_found.size()));
            m_found.append({patch, {}});
        }
        QList<int>& octaves = m_found[row.value()].octaves;
        if (!octaves.contains(octave))
            octaves.append(octave);
    }

    QList<VGMPatchReader::Found<Patch>> take()
    {
        for (auto& found : m_found)
            std::sort(found.octaves.begin(), found.octaves.end());
        return std::move(m_found);
    }

private:
    QHash<QByteArray, int> m_rows;
    QList<VGMPatchReader::Found<Patch>> m_found;
};

// Opens only a regular file: a pipe or a device could block or never end.
template <typename Result, typename Reader>
Result readFile(const QString& path, Reader&& read)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return read(file);
}

template <typename Result, typename Reader>
Result readData(const QByteArray& data, Reader&& read)
{
    QByteArray copy(data);
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return read(buffer);
}

} // namespace

FMChannelSettings VGMPatchReader::opnPatch(const quint8* port, int voice)
{
    const int o = voice % 3;
    FMChannelSettings patch;
    for (int i = 0; i < FMChannelSettings::kOperatorCount; ++i) {
        // Each operator comes from the slot the compiler writes it to, so a patch plays back as it was heard.
        const int r = o + YM2612Encoder::kOperatorSlot[i];
        OPNOperatorSettings& op = patch.operators()[i];
        OPNEnvelopeSettings& envelope = op.envelopeSettings();
        op.setDt(port[0x30 + r] >> 4 & 0x07);
        op.setMul(port[0x30 + r] & 0x0F);
        envelope.setT1l(port[0x40 + r] & 0x7F);
        op.setRs(port[0x50 + r] >> 6);
        envelope.setAr(port[0x50 + r] & 0x1F);
        op.setAm((port[0x60 + r] & 0x80) != 0);
        envelope.setD1r(port[0x60 + r] & 0x1F);
        envelope.setD2r(port[0x70 + r] & 0x1F);
        envelope.setT2l(port[0x80 + r] >> 4);
        envelope.setRr(port[0x80 + r] & 0x0F);
    }
    patch.algorithm().setFeedback(port[0xB0 + o] >> 3 & 0x07);
    patch.algorithm().setAlgorithm(port[0xB0 + o] & 0x07);
    patch.lfo().setAMS(port[0xB4 + o] >> 4 & 0x03);
    patch.lfo().setFMS(port[0xB4 + o] & 0x07);
    LoadCheck::settings(patch);
    return patch;
}

OPLSettings VGMPatchReader::oplPatch(const quint8* registers)
{
    OPLSettings tone;
    for (int i = 0; i < OPLSettings::kOperatorCount; ++i) {
        OPLOperatorSettings& op = tone.operators()[i];
        const quint8 flags = registers[0x00 + i];
        op.setAm((flags & 0x80) != 0);
        op.setVib((flags & 0x40) != 0);
        op.envelopeSettings().setType((flags & 0x20) ? OPLEnvelopeSettings::SUSTAINED
                                                     : OPLEnvelopeSettings::PERCUSSIVE);
        op.setKsr((flags & 0x10) != 0);
        op.setMulti(flags & 0x0F);
        op.setKsl(registers[0x02 + i] >> 6);
        op.envelopeSettings().setAr(registers[0x04 + i] >> 4);
        op.envelopeSettings().setDr(registers[0x04 + i] & 0x0F);
        op.envelopeSettings().setSl(registers[0x06 + i] >> 4);
        op.envelopeSettings().setRr(registers[0x06 + i] & 0x0F);
    }
    // Register 3: the carrier's and the modulator's rectification bits, then feedback.
    tone.operators()[1].setD((registers[0x03] & 0x10) != 0);
    tone.operators()[0].setD((registers[0x03] & 0x08) != 0);
    tone.setFb(registers[0x03] & 0x07);
    tone.setTl(registers[0x02] & 0x3F);
    LoadCheck::userTone(tone);
    return tone;
}

VGMPatchReader::OPNPatches VGMPatchReader::readOPN(const QString& path)
{
    return readFile<OPNPatches>(path, [](QIODevice& input) { return readOPN(input); });
}

VGMPatchReader::OPNPatches VGMPatchReader::readOPNData(const QByteArray& data)
{
    return readData<OPNPatches>(data, [](QIODevice& input) { return readOPN(input); });
}

VGMPatchReader::OPNPatches VGMPatchReader::readOPN(QIODevice& input)
{
    constexpr quint8 kKeyRegister = 0x28;
    // Both ports' registers as the song has set them.
    std::array<std::array<quint8, 256>, 2> ports{};
    Collection<FMChannelSettings> found;
    walk(input, [&](quint8 command, quint8 reg, quint8 value) {
        if (command == 0x51)
            return;
        ports[command - 0x52][reg] = value;
        // A key-on turns on at least one operator (bits 4-7); only port 0 takes it.
        if (command != 0x52 || reg != kKeyRegister || (value & 0xF0) == 0)
            return;
        // Voice codes 0-2 and 4-6; 3 and 7 name no voice.
        const int code = value & 0x0F;
        if ((code & 0x03) == 0x03 || code > 0x07)
            return;
        const int voice = (code & 0x04 ? 3 : 0) + (code & 0x03);
        const auto& port = ports[voice < 3 ? 0 : 1];
        // The block is bits 3-5 of the voice's A4 register.
        found.add(opnPatch(port.data(), voice), port[0xA4 + voice % 3] >> 3 & 0x07);
    });
    return found.take();
}

VGMPatchReader::OPLPatches VGMPatchReader::readOPL(const QString& path)
{
    return readFile<OPLPatches>(path, [](QIODevice& input) { return readOPL(input); });
}

VGMPatchReader::OPLPatches VGMPatchReader::readOPLData(const QByteArray& data)
{
    return readData<OPLPatches>(data, [](QIODevice& input) { return readOPL(input); });
}

VGMPatchReader::OPLPatches VGMPatchReader::readOPL(QIODevice& input)
{
    // The YM2413 has 64 registers; writes above them address nothing.
    constexpr int kRegisters = 0x40;
    std::array<quint8, kRegisters> registers{};
    Collection<OPLSettings> found;
    walk(input, [&](quint8 command, quint8 reg, quint8 value) {
        if (command != 0x51 || reg >= kRegisters)
            return;
        registers[reg] = value;
        // 0x20-0x28: bit 4 keys the voice on, bits 1-3 are its block. 0x30-0x38: the instrument in the high
        // nibble, 0 being the user tone.
        if (reg < 0x20 || reg > 0x28 || (value & 0x10) == 0 || (registers[reg + 0x10] >> 4) != 0)
            return;
        found.add(oplPatch(registers.data()), value >> 1 & 0x07);
    });
    return found.take();
}
