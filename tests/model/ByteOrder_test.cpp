/*
 * Checks the fixed-width readers and writers in both byte orders, and the start of the data that
 * VGMHeader derives from a header. One set of four bytes serves the readers and the writers, so
 * both sides are held to the same values.
 */
#include "model/ByteOrder.h"
#include "model/VGMHeader.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

// Bytes with the top bit set catch a reader that widens through a signed char.
TEST(ByteOrder, ReadsAndWritesEachWidthInEachOrder)
{
    // With sign extension 0x81 would become 0xFFFFFF81 and spoil the upper bits of the result.
    const std::array<unsigned char, 4> bytes{0x81, 0xF2, 0x03, 0xC4};
    EXPECT_EQ(ByteOrder::readLE16(bytes.data()), 0xF281u);
    EXPECT_EQ(ByteOrder::readBE16(bytes.data()), 0x81F2u);
    EXPECT_EQ(ByteOrder::readLE32(bytes.data()), 0xC403F281u);
    EXPECT_EQ(ByteOrder::readBE32(bytes.data()), 0x81F203C4u);

    QByteArray out;
    ByteOrder::appendLE16(out, 0xF281);
    ByteOrder::appendBE16(out, 0x81F2);
    ByteOrder::appendLE32(out, 0xC403F281u);
    ByteOrder::appendBE32(out, 0x81F203C4u);
    // Each little-endian value is its big-endian partner reversed, so both append the same bytes.
    EXPECT_EQ(out, QByteArray("\x81\xF2\x81\xF2\x81\xF2\x03\xC4\x81\xF2\x03\xC4", 12));

    std::array<unsigned char, 4> written{};
    ByteOrder::writeBE32(written.data(), 0x81F203C4u);
    EXPECT_EQ(written, bytes);
    ByteOrder::writeLE32(written.data(), 0xC403F281u);
    EXPECT_EQ(written, bytes);
}

// Where the commands of a VGM file start: after the old 64-byte header unless a 1.50 file says otherwise.
TEST(VGMHeader, DataStartFollowsVersionAndOffset)
{
    struct StartCase { const char* what; uint32_t version; uint32_t offset; uint64_t start; };
    // The offset counts from its own field at 0x34: 0x4C + 0x34 = 0x80. Without a usable offset
    // the start is 0x40.
    const StartCase cases[] = {
        {"1.50 with an offset", 0x150, 0x4C, 0x80},
        {"1.50 without an offset", 0x150, 0, 0x40},
        {"1.10 ignores the field", 0x110, 0x4C, 0x40},
        {"an offset past 2 GiB stays unsigned", 0x171, 0x80000000u, 0x80000034u},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Zeroed for each case, so only the two fields set below can affect the result.
        std::array<unsigned char, VGMHeader::kSize> header{};
        VGMHeader::setField(header.data(), VGMHeader::kVersionField, c.version);
        VGMHeader::setField(header.data(), VGMHeader::kDataOffsetField, c.offset);
        EXPECT_EQ(VGMHeader::dataStart(header.data()), c.start);
    }
}

} // namespace
