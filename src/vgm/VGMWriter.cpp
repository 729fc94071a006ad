/*
 * Appends variable-length waits and data blocks to a caller's buffer, building both from the
 * header's byte, u16 and u32 helpers; zero samples append nothing.
 */
#include "vgm/VGMWriter.h"

#include <algorithm>

void VGMWriter::wait(QByteArray& out, uint32_t samples)
{
    uint32_t remaining = samples;
    while (remaining > 0) {
        if (remaining == 735) {
            byte(out, kWait735);
            remaining = 0;
        } else if (remaining == 882) {
            byte(out, kWait882);
            remaining = 0;
        } else if (remaining <= 16) {
            byte(out, uint8_t(kWaitShort + remaining - 1));
            remaining = 0;
        } else {
            // The remainder is matched again, so 66270 becomes 65535 plus a one-byte 735.
            const uint32_t step = std::min<uint32_t>(remaining, kMaxPlainWait);
            byte(out, kWait);
            u16(out, step);
            remaining -= step;
        }
    }
}

void VGMWriter::dataBlock(QByteArray& out, int type, const QByteArray& data)
{
    byte(out, kDataBlock);
    // Here this byte belongs to the seven-byte header and doesn't end the stream.
    byte(out, kEndOfData);
    byte(out, uint8_t(type));
    u32(out, uint32_t(data.size()));
    out.append(data);
}
