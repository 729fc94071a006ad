#pragma once

#include "model/ByteOrder.h"

#include <cstddef>
#include <cstdint>

// The fields of a VGM file's header. Plain C++, shared by the compiler that writes files, the readers that
// take them apart and the emulator that plays them. All fields are little-endian; the offset fields count
// from their own position.
namespace VGMHeader {

// 0x00 "Vgm " | 0x04 end of file  | 0x08 version       | 0x0C SN76489 clock
// 0x10 YM2413 | 0x14 GD3 offset   | 0x18 total samples | 0x1C loop offset
// 0x20 loop samples | 0x24 rate   | 0x28 SN feedback (16) 0x2A shift width (8) | 0x2C YM2612 clock
// 0x30 YM2151 | 0x34 data offset  | ...                 | 0x74 AY8910 clock
constexpr char kIdent[4] = {'V', 'g', 'm', ' '};
constexpr int kEndOfFileField = 0x04;
constexpr int kVersionField = 0x08;
constexpr int kSn76489ClockField = 0x0C;
constexpr int kYm2413ClockField = 0x10;
constexpr int kGd3OffsetField = 0x14;
constexpr int kTotalSamplesField = 0x18;
constexpr int kLoopOffsetField = 0x1C;
constexpr int kLoopSamplesField = 0x20;
constexpr int kSn76489FeedbackField = 0x28;
constexpr int kSn76489ShiftWidthField = 0x2A;
constexpr int kYm2612ClockField = 0x2C;
constexpr int kDataOffsetField = 0x34;
constexpr int kAy8910ClockField = 0x74;

// The header this program writes (version 1.51 fields and room to spare).
constexpr int kSize = 0x80;
// Before version 1.50 the header is this long and the commands always start after it.
constexpr int kOldDataStart = 0x40;
constexpr uint32_t kFirstVersionWithDataOffset = 0x150;

inline uint32_t field(const void* header, int offset)
{
    return ByteOrder::readLE32(static_cast<const unsigned char*>(header) + offset);
}

inline void setField(void* header, int offset, uint32_t value)
{
    ByteOrder::writeLE32(static_cast<unsigned char*>(header) + offset, value);
}

// Where an offset field points, from the start of the file.
inline uint64_t target(const void* header, int offset)
{
    return uint64_t(offset) + field(header, offset);
}

// The first command from the start of the file; header holds at least kOldDataStart bytes. Files before
// 1.50 and those with no data offset start right after the old header.
inline uint64_t dataStart(const void* header)
{
    if (field(header, kVersionField) >= kFirstVersionWithDataOffset && field(header, kDataOffsetField) != 0)
        return target(header, kDataOffsetField);
    return kOldDataStart;
}

} // namespace VGMHeader
