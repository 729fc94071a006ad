#pragma once

#include "model/ByteOrder.h"

#include <QByteArray>

#include <cstdint>

// The bytes of VGM commands. Everything that writes a VGM command, in the compiled song and in the live
// stream, writes it through here.
class VGMWriter
{
public:
    // Command bytes.
    static constexpr uint8_t kSn76489 = 0x50;     // dd
    static constexpr uint8_t kYm2413 = 0x51;      // aa dd
    static constexpr uint8_t kYm2612Port0 = 0x52; // aa dd
    static constexpr uint8_t kYm2612Port1 = 0x53; // aa dd
    static constexpr uint8_t kAy8910 = 0xA0;      // aa dd
    static constexpr uint8_t kWait = 0x61;        // nnnn samples
    static constexpr uint8_t kWait735 = 0x62;     // one 60 Hz frame
    static constexpr uint8_t kWait882 = 0x63;     // one 50 Hz frame
    static constexpr uint8_t kEndOfData = 0x66;
    static constexpr uint8_t kDataBlock = 0x67;   // 66 tt ssssssss data
    static constexpr uint8_t kWaitShort = 0x70;   // + n - 1, n = 1..16
    static constexpr uint8_t kDacFromBankWait1 = 0x81;
    // The device's own commands: PCM played for a number of samples, and a run of DAC levels.
    static constexpr uint8_t kPcmTicks = 0x96;    // nnnnnnnn samples
    static constexpr uint8_t kDacRun = 0x97;      // FE nnnnnnnn, then one level per two samples
    static constexpr uint8_t kDacRunType = 0xFE;
    // The device's four-voice PCM mixer (the low nibble is the voice); E0 also seeks the data bank.
    static constexpr uint8_t kPcmLength = 0xD0;   // + voice, nnnn bytes
    static constexpr uint8_t kPcmPosition = 0xE0; // + voice, oooooooo offset
    static constexpr uint8_t kPcmShift = 0xF0;    // + voice, ss volume shift

    static constexpr int kMaxPlainWait = 65535;

    static void byte(QByteArray& out, uint8_t value) { out.append(char(value)); }
    static void command(QByteArray& out, uint8_t command, int data)
    {
        const char bytes[2] = {char(command), char(data & 0xFF)};
        out.append(bytes, 2);
    }
    static void command(QByteArray& out, uint8_t command, int reg, int data)
    {
        const char bytes[3] = {char(command), char(reg & 0xFF), char(data & 0xFF)};
        out.append(bytes, 3);
    }
    static void u16(QByteArray& out, uint32_t value) { ByteOrder::appendLE16(out, uint16_t(value)); }
    static void u32(QByteArray& out, uint32_t value) { ByteOrder::appendLE32(out, value); }

    // A silent gap in the shortest commands: the frame waits, 0x7n up to 16 samples, else 0x61 steps.
    static void wait(QByteArray& out, uint32_t samples);
    // 67 66 tt ssssssss and the bytes.
    static void dataBlock(QByteArray& out, int type, const QByteArray& data);
    static constexpr int kDataBlockHeaderSize = 7;
    static void endOfData(QByteArray& out) { byte(out, kEndOfData); }
};
