// The PCM upload sends the data block a compiled file starts with: read back from the bytes by the same
// class that writes them, and nothing at all from a file that does not start so.
#include "vgm/VGMFile.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace {

// A 0x80-byte header whose first command lies at 0x34 + relative, then the given commands.
QByteArray file(quint32 relative, const QByteArray& commands)
{
    QByteArray bytes(VGMFile::kHeaderSize, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[0x34 + i] = char((relative >> (8 * i)) & 0xFF);
    return bytes + commands;
}

QByteArray block(quint32 length, const QByteArray& data)
{
    QByteArray bytes("\x67\x66\x00", 3);
    for (int i = 0; i < 4; ++i)
        bytes.append(char((length >> (8 * i)) & 0xFF));
    return bytes + data;
}

} // namespace

TEST(VGMFileDataBlock, TheLeadingBlockIsReadWholeOrNotAtAll)
{
    const QByteArray samples("\x10\x20\x30\x40\x50", 5);
    const QByteArray wait("\x62\x66", 2);
    struct Case {
        const char* what;
        QByteArray file;
        QByteArray expected;
    };
    const Case cases[] = {
        {"block first", file(0x4C, block(5, samples) + wait), block(5, samples)},
        {"block after a longer header", file(0x5C, QByteArray(16, '\0') + block(5, samples)), block(5, samples)},
        {"a wait first", file(0x4C, wait + block(5, samples)), QByteArray()},
        {"length beyond the end is cut", file(0x4C, block(1000, samples)), block(1000, samples)},
        {"offset beyond the end", file(0x7FFFFFFF, block(5, samples)), QByteArray()},
        {"offset wrapping past 32 bits", file(0xFFFFFFFF, block(5, samples)), QByteArray()},
        {"block header cut short", file(0x4C, QByteArray("\x67\x66\x00\x05", 4)), QByteArray()},
        {"no room for the offset field", QByteArray(0x36, '\0'), QByteArray()},
        {"empty", QByteArray(), QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(VGMFile::leadingDataBlock(c.file), c.expected);
    }
}
