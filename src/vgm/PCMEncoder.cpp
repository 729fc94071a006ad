/*
 * Appends the mixer's commands to a byte stream; voice numbers are ORed into the opcode unchecked,
 * so callers keep them in 0..3.
 */
#include "vgm/PCMEncoder.h"

#include "vgm/VGMWriter.h"

#include <algorithm>

int PCMEncoder::shift(int v, int e)
{
    const int p = (v * e) / 100;
    // Truncation favours the louder step: v 100 with e 50 gives shift 2, p 76 still gives 0, and
    // only p at or below 0 reaches 4.
    return std::clamp(int(float(100 - p) * 4.0f / 100.0f), 0, 4);
}

void PCMEncoder::writeShift(QByteArray& out, int voice, int shift)
{
    VGMWriter::command(out, uint8_t(VGMWriter::kPcmShift | voice), shift);
}

void PCMEncoder::writeStart(QByteArray& out, int voice, uint32_t offset, uint16_t length)
{
    VGMWriter::byte(out, uint8_t(VGMWriter::kPcmLength | voice));
    VGMWriter::u16(out, length);
    VGMWriter::byte(out, uint8_t(VGMWriter::kPcmPosition | voice));
    VGMWriter::u32(out, offset);
}

void PCMEncoder::writeStop(QByteArray& out, int voice)
{
    VGMWriter::byte(out, uint8_t(VGMWriter::kPcmPosition | voice));
    VGMWriter::u32(out, kStop);
}

void PCMEncoder::writeSeek(QByteArray& out, uint32_t position)
{
    // The same opcode as a start of voice 0; opcode and offset together must stay kSeekSize bytes.
    VGMWriter::byte(out, VGMWriter::kPcmPosition);
    VGMWriter::u32(out, position);
}
