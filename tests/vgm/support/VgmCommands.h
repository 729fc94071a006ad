#pragma once

#include <QByteArray>

#include <string>
#include <vector>

// Turns VGM command bytes back into readable commands, so tests compare what a stream does, not hex.
//
//   SN 9F            SN76489 write
//   OPLL 30 50       YM2413 register write
//   OPN0 A4 2A       YM2612 port 0 (OPN1: port 1)
//   AY 08 1F         AY-3-8910 register write
//   WAIT 735         any plain wait (0x61, 0x62, 0x63, 0x7n)
//   PCMSTEP          0x81: next bank byte to the DAC, wait 1
//   PCMTICKS 1000    0x96: the device's own PCM ticks
//   DACRUN 500       0x97 0xFE: n DAC levels, one every 2 samples (the levels are not listed)
//   PCMLEN 1 2048    0xDn: PCM mixer channel n sample length
//   PCMPOS 0 512     0xEn: PCM mixer channel n start / data position
//   PCMSTOP 1        0xEn with 0xFFFFFFFF
//   PCMSHIFT 2 3     0xFn: PCM mixer channel n volume shift
//   DATA 0 1000      0x67 0x66 data block of type t and length n
//   END              0x66
//   ?? xx            a byte this decoder does not know, or a command cut short; decoding stops there
namespace vgmtest {

using Commands = std::vector<std::string>;

Commands decode(const QByteArray& bytes);

// The command part of a whole VGM file: from the data offset in the header to the end (GD3 tag included,
// so callers that append one should cut it off first).
QByteArray body(const QByteArray& file);

// "50 AE 50 0F" for the bytes 0x50 0xAE 0x50 0x0F.
std::string hex(const QByteArray& bytes);
// The reverse: whitespace-separated hex pairs.
QByteArray bytes(const std::string& hexText);

// Reads the little-endian 32-bit value at offset.
quint32 u32(const QByteArray& bytes, int offset);

} // namespace vgmtest
