#include "vgm/VGMFile.h"

#include "model/Project.h"
#include "vgm/ChipPitch.h"
#include "vgm/PCMEncoder.h"
#include "vgm/VGMWriter.h"
#include "vgm/YM2413Encoder.h"
#include "vgm/YM2612Encoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#endif

using Vellophone_Studio::PCMStrategy;

namespace {

constexpr uint32_t kVersion150 = 0x150;
// Players that follow the public format only hear the AY from version 1.51 on.
constexpr uint32_t kVersion151 = 0x151;
constexpr uint16_t kSn76489Feedback = 0x0003;
constexpr uint8_t kSn76489ShiftWidth = 15;
// The Mega Drive's own PSG.
constexpr uint16_t kGenesisPsgFeedback = 0x0009;
constexpr uint8_t kGenesisPsgShiftWidth = 16;

void setU32(QByteArray& header, int offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        header[offset + i] = char((value >> (8 * i)) & 0xFF);
}

uint32_t getU32(const QByteArray& bytes, qsizetype offset)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(uint8_t(bytes[offset + i])) << (8 * i);
    return value;
}

// The header keeps at 0x34 the offset, counted from 0x34, of the first command.
constexpr int kDataOffsetField = 0x34;
constexpr char kDataBlockCommand = 0x67;
// The command, its 0x66 guard, the type byte and the 32-bit length.
constexpr int kDataBlockHeaderBytes = 7;

} // namespace

QByteArray VGMFile::header(const Project& project, qsizetype bodySize, int64_t totalSamples, int loopOffset, int gd3Length,
                           const Vellophone_Studio::Profile& profile, int64_t loopSamples)
{
    QByteArray header(kHeaderSize, '\0');
    header.replace(0, 4, "Vgm ");
    setU32(header, 0x04, uint32_t(bodySize + gd3Length + kHeaderSize - 4));
    setU32(header, 0x08, project.usesSSG() ? kVersion151 : kVersion150);
    setU32(header, 0x0C, uint32_t(ChipPitch::kPsgClockHz));
    setU32(header, 0x10, project.usesOPL() ? uint32_t(ChipPitch::kYm2413ClockHz) : 0);
    setU32(header, 0x14, gd3Length > 0 ? uint32_t(bodySize + kHeaderSize - 0x14) : 0);
    // -1: an endless live stream.
    setU32(header, 0x18, totalSamples < 0 ? 0xFFFFFFFFu : uint32_t(std::min<int64_t>(totalSamples, 0xFFFFFFFF)));
    setU32(header, 0x1C, loopOffset > 0 ? uint32_t(loopOffset - 0x1C) : 0);
    setU32(header, 0x20, loopOffset > 0 ? uint32_t(std::clamp<int64_t>(loopSamples, 0, 0xFFFFFFFF)) : 0);
    const bool genesis = profile == Vellophone_Studio::GenesisPreset;
    const uint16_t feedback = genesis ? kGenesisPsgFeedback : kSn76489Feedback;
    header[0x28] = char(feedback & 0xFF);
    header[0x29] = char(feedback >> 8);
    header[0x2A] = char(genesis ? kGenesisPsgShiftWidth : kSn76489ShiftWidth);
    // One file drives one FM chip: a project with YM2413 voices has no YM2612.
    setU32(header, 0x2C, project.usesOPL() ? 0 : uint32_t(ChipPitch::kYm2612ClockHz));
    setU32(header, kDataOffsetField, kHeaderSize - kDataOffsetField);
    setU32(header, 0x74, uint32_t(ChipPitch::kAyClockHz));
    return header;
}

QByteArray VGMFile::leadingDataBlock(const QByteArray& file)
{
    if (file.size() < kDataOffsetField + 4)
        return QByteArray();
    const qint64 start = qint64(kDataOffsetField) + getU32(file, kDataOffsetField);
    if (start + kDataBlockHeaderBytes > file.size() || file[start] != kDataBlockCommand)
        return QByteArray();
    const qint64 length = getU32(file, start + 3);
    return file.mid(start, std::min<qint64>(kDataBlockHeaderBytes + length, file.size() - start));
}

int VGMFile::dataBlockType(const Vellophone_Studio::Profile& profile)
{
    if (!profile.isVellophone())
        return 0;
    return (profile.discretePCM() ? 0 : 2) + (profile.usePCMSRAM() ? 0 : 1);
}

bool VGMFile::needsDacSwitch(const Project& project, const Vellophone_Studio::Profile& profile)
{
    return project.hasPCM() && !profile.discretePCM();
}

void VGMFile::begin(QByteArray& file, const Project& project, const Vellophone_Studio::Profile& profile,
                    const QByteArray& pcmData, qsizetype capacity)
{
    begin(file, project, profile, [&pcmData](QByteArray& out) { out.append(pcmData); }, capacity);
}

void VGMFile::begin(QByteArray& file, const Project& project, const Vellophone_Studio::Profile& profile,
                    const std::function<void(QByteArray&)>& writePcm, qsizetype capacity)
{
    const bool pcm = project.hasPCM();
    const PCMStrategy strategy = profile.pcmStrategy();
    file.clear();
    file.reserve(std::max<qsizetype>(capacity, kHeaderSize));
    adviseLarge(file);
    file.append(QByteArray(kHeaderSize, '\0'));
    if (pcm && strategy != PCMStrategy::Inline) {
        // The block's size is known once its bytes are in.
        VGMWriter::dataBlock(file, dataBlockType(profile), QByteArray());
        const qsizetype sizeAt = file.size() - 4;
        writePcm(file);
        const auto size = uint32_t(file.size() - sizeAt - 4);
        for (int i = 0; i < 4; ++i)
            file[sizeAt + i] = char((size >> (8 * i)) & 0xFF);
    }
    if (pcm && strategy == PCMStrategy::Sequential)
        PCMEncoder::writeSeek(file, 0);
    if (project.usesRhythm())
        YM2413Encoder::writeRhythmSetup(file);
}

void VGMFile::finish(QByteArray& file, const Project& project, const Vellophone_Studio::Profile& profile,
                     int64_t totalSamples, int loopOffset, int64_t loopSamples, const QByteArray& tag)
{
    const qsizetype bodySize = file.size() - kHeaderSize;
    const bool looping = loopOffset > 0 && totalSamples > 0;
    const QByteArray head = header(project, bodySize, totalSamples, looping ? loopOffset : 0, int(tag.size()),
                                   profile, looping ? loopSamples : 0);
    std::memcpy(file.data(), head.constData(), kHeaderSize);
    file.append(tag);
}

void VGMFile::adviseLarge(QByteArray& buffer)
{
    adviseLarge(buffer.data(), size_t(buffer.capacity()));
}

void VGMFile::adviseLarge(void* data, size_t bytes)
{
#ifdef __linux__
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    if (!data || bytes < size_t(2 * kHugePage))
        return;
    const auto begin = reinterpret_cast<uintptr_t>(data);
    const uintptr_t from = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t to = (begin + uintptr_t(bytes)) & ~(kHugePage - 1);
    // Only a hint: where huge pages are off or the range cannot take them, nothing changes.
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}
