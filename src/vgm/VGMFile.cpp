/*
 * Builds a VGM file inside one growing byte array. A begin overload leaves a zeroed header and
 * puts the PCM block and the set-up commands behind it, the caller appends the encoded commands,
 * and finish writes the real header over the zeros and adds the tag. The header has to come last
 * because its sizes and loop fields depend on the finished body. Nothing but the array itself
 * carries over between these calls, so keeping their order is up to the caller. leadingDataBlock
 * works the other way and cuts the PCM block back out of a file.
 */
#include "vgm/VGMFile.h"

#include "model/ByteOrder.h"
#include "model/Project.h"
#include "model/VGMHeader.h"
#include "vgm/ChipPitch.h"
#include "vgm/PCMEncoder.h"
#include "vgm/VGMWriter.h"
#include "vgm/YM2413Encoder.h"
#include "vgm/YM2612Encoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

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
    VGMHeader::setField(header.data(), offset, value);
}

} // namespace

QByteArray VGMFile::header(const Project& project, qsizetype bodySize, int64_t totalSamples, int loopOffset, int gd3Length,
                           const Vellophone_Studio::Profile& profile, int64_t loopSamples)
{
    QByteArray header(kHeaderSize, '\0');
    using namespace VGMHeader;
    header.replace(0, 4, QByteArray(kIdent, 4));
    // Offsets in a VGM header count from their own field, not from the start of the file, hence
    // the field's position taken off here and below.
    setU32(header, kEndOfFileField, uint32_t(bodySize + gd3Length + kHeaderSize - kEndOfFileField));
    setU32(header, kVersionField, project.usesSSG() ? kVersion151 : kVersion150);
    setU32(header, kSn76489ClockField, uint32_t(ChipPitch::kPsgClockHz));
    setU32(header, kYm2413ClockField, project.usesOPL() ? uint32_t(ChipPitch::kYm2413ClockHz) : 0);
    // The tag follows the body directly, so its place is the header plus the body; 0 means no tag.
    setU32(header, kGd3OffsetField, gd3Length > 0 ? uint32_t(bodySize + kHeaderSize - kGd3OffsetField) : 0);
    // -1: an endless live stream.
    setU32(header, kTotalSamplesField,
           totalSamples < 0 ? 0xFFFFFFFFu : uint32_t(std::min<int64_t>(totalSamples, 0xFFFFFFFF)));
    setU32(header, kLoopOffsetField, loopOffset > 0 ? uint32_t(loopOffset - kLoopOffsetField) : 0);
    setU32(header, kLoopSamplesField,
           loopOffset > 0 ? uint32_t(std::clamp<int64_t>(loopSamples, 0, 0xFFFFFFFF)) : 0);
    const bool genesis = profile == Vellophone_Studio::GenesisPreset;
    const uint16_t feedback = genesis ? kGenesisPsgFeedback : kSn76489Feedback;
    ByteOrder::writeLE16(header.data() + kSn76489FeedbackField, feedback);
    header[kSn76489ShiftWidthField] = char(genesis ? kGenesisPsgShiftWidth : kSn76489ShiftWidth);
    // One file drives one FM chip: a project with YM2413 voices has no YM2612.
    setU32(header, kYm2612ClockField, project.usesOPL() ? 0 : uint32_t(ChipPitch::kYm2612ClockHz));
    setU32(header, kDataOffsetField, kHeaderSize - kDataOffsetField);
    setU32(header, kAy8910ClockField, uint32_t(ChipPitch::kAyClockHz));
    return header;
}

QByteArray VGMFile::leadingDataBlock(const QByteArray& file)
{
    using VGMHeader::kDataOffsetField;
    constexpr int kDataBlockHeaderBytes = VGMWriter::kDataBlockHeaderSize;
    // Too short to hold the data offset field, which is read next.
    if (file.size() < kDataOffsetField + 4)
        return QByteArray();
    const qint64 start = qint64(VGMHeader::target(file.constData(), kDataOffsetField));
    if (start + kDataBlockHeaderBytes > file.size() || quint8(file[start]) != VGMWriter::kDataBlock)
        return QByteArray();
    // The length follows the two command bytes and the type byte. It is held in 64 bits, so adding
    // the block header to a length near 4 GB cannot overflow.
    const qint64 length = ByteOrder::readLE32(file.constData() + start + 3);
    return file.mid(start, std::min<qint64>(kDataBlockHeaderBytes + length, file.size() - start));
}

int VGMFile::dataBlockType(const Vellophone_Studio::Profile& profile)
{
    if (!profile.isVellophone())
        return 0;
    // Bit 1 is set without discrete PCM and bit 0 without PCM SRAM: a profile with discrete PCM
    // but no SRAM gives 1, one with neither gives 3.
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
                    QByteArray&& pcmData, qsizetype capacity)
{
    // With no block to write or no bytes to move, taking over the buffer gains nothing; the
    // copying overload handles these cases and still writes a block of length 0 when the project
    // has PCM that is not inline.
    if (!project.hasPCM() || profile.pcmStrategy() == PCMStrategy::Inline || pcmData.isEmpty()) {
        begin(file, project, profile, std::as_const(pcmData), capacity);
        return;
    }
    const qsizetype lead = kHeaderSize + VGMWriter::kDataBlockHeaderSize;
    const qsizetype samples = pcmData.size();
    file = std::move(pcmData);
    // Growing a buffer this large remaps its pages rather than copying them.
    file.reserve(std::max(capacity, lead + samples));
    adviseLarge(file);
    file.resize(lead + samples);
    // Source and target overlap once there are more samples than lead bytes, so memcpy would
    // corrupt them. The resize must come first, to make room at the end.
    std::memmove(file.data() + lead, file.constData(), size_t(samples));
    // The header room and the block header are built aside with an empty block, whose last four
    // bytes are its length; the real sample count replaces that 0 before the whole lead is copied
    // in front of the samples.
    QByteArray front(kHeaderSize, '\0');
    VGMWriter::dataBlock(front, dataBlockType(profile), QByteArray());
    ByteOrder::writeLE32(front.data() + lead - 4, uint32_t(samples));
    std::memcpy(file.data(), front.constData(), size_t(lead));
    beginCommands(file, project, profile);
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
        // An empty block ends with its length field. With the block header at 128 the field is at
        // 131, and 1000 bytes from writePcm make the file 1135 long: 1135 - 131 - 4 = 1000.
        // writePcm must therefore only append.
        const qsizetype sizeAt = file.size() - 4;
        writePcm(file);
        ByteOrder::writeLE32(file.data() + sizeAt, uint32_t(file.size() - sizeAt - 4));
    }
    beginCommands(file, project, profile);
}

void VGMFile::beginCommands(QByteArray& file, const Project& project, const Vellophone_Studio::Profile& profile)
{
    if (project.hasPCM() && profile.pcmStrategy() == PCMStrategy::Sequential)
        PCMEncoder::writeSeek(file, 0);
    if (project.usesRhythm())
        YM2413Encoder::writeRhythmSetup(file);
}

void VGMFile::finish(QByteArray& file, const Project& project, const Vellophone_Studio::Profile& profile,
                     int64_t totalSamples, int loopOffset, int64_t loopSamples, const QByteArray& tag)
{
    // Taken before the tag is appended, since the header counts the tag separately. The file must
    // already start with the header room that begin leaves, which is overwritten here.
    const qsizetype bodySize = file.size() - kHeaderSize;
    const bool looping = loopOffset > 0 && totalSamples > 0;
    const QByteArray head = header(project, bodySize, totalSamples, looping ? loopOffset : 0, int(tag.size()),
                                   profile, looping ? loopSamples : 0);
    std::memcpy(file.data(), head.constData(), kHeaderSize);
    file.append(tag);
}

void VGMFile::adviseLarge(QByteArray& buffer)
{
    // The capacity counts rather than the size, because the reserved bytes not yet written are the
    // ones the hint is for.
    adviseLarge(buffer.data(), size_t(buffer.capacity()));
}

void VGMFile::adviseLarge(void* data, size_t bytes)
{
#ifdef __linux__
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    // From two huge pages (4 MiB) up, the buffer holds at least one whole aligned page wherever it
    // starts.
    if (!data || bytes < size_t(2 * kHugePage))
        return;
    const auto begin = reinterpret_cast<uintptr_t>(data);
    // The start is rounded up and the end down, so the hint covers only whole huge pages inside
    // the buffer and leaves neighbouring memory alone: 6 MiB starting at 3 MiB gives the range
    // from 4 to 8 MiB.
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
