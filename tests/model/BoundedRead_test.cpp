/*
 * Checks that readBounded returns what lies between the device's position and one byte past the
 * limit. That extra byte lets a caller tell data that just fits from data that is too long,
 * without reading the rest. The sizes around the limit are read from a file and from a sequential
 * device, which hands out its data in short pieces.
 */
#include "model/BoundedRead.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray pattern(qint64 size)
{
    QByteArray bytes(qsizetype(size), '\0');
    // i * 7 alone would repeat every 256 bytes. The second term shifts it, so byte 0 is 0 but byte
    // 256 is 1, and a block read twice or left out shows.
    for (qint64 i = 0; i < size; ++i)
        bytes[qsizetype(i)] = char(i * 7 + i / 251);
    return bytes;
}

// A stream that hands out a few bytes per read, as a pipe does.
class TrickleDevice : public QIODevice
{
public:
    explicit TrickleDevice(QByteArray data) : _data(std::move(data)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* out, qint64 max) override
    {
        // The smallest of the request, 1000 and what is left, so 150001 bytes take more than 150
        // calls and the end gives 0.
        const qint64 n = std::min<qint64>({max, 1000, qint64(_data.size()) - _at});
        std::copy_n(_data.constData() + _at, n, out);
        _at += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray _data;
    qint64 _at = 0;
};

} // namespace

TEST(BoundedRead, ReadsAllUpToOneBytePastTheLimit)
{
    constexpr qint64 kLimit = 150000; // more than one step of the reader
    struct Case {
        qint64 size;
        qint64 expected;
    };
    // The last row offers 220000 bytes, of which 150001 come back.
    const Case cases[] = {{0, 0}, {10, 10}, {kLimit - 1, kLimit - 1}, {kLimit, kLimit}, {kLimit + 1, kLimit + 1},
                          {kLimit + 70000, kLimit + 1}};
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const QByteArray data = pattern(c.size);
        QFile file(dir.filePath("data"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
        file.close();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(readBounded(file, kLimit), data.left(qsizetype(c.expected)));

        TrickleDevice stream(data);
        EXPECT_EQ(readBounded(stream, kLimit), data.left(qsizetype(c.expected)));
    }
}

TEST(BoundedRead, StartsAtTheDevicePosition)
{
    QByteArray data = pattern(5000);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(1234);
    EXPECT_EQ(readBounded(buffer, 100000), data.mid(1234));
}

// A small file under a large ceiling must not cost a buffer of the ceiling's size.
TEST(BoundedRead, ASmallFileUnderAHugeLimitTakesLittleMemory)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("small"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pattern(3000));
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = readBounded(file, qint64(256) << 20);
    EXPECT_EQ(bytes.size(), 3000);
    // The size alone would not reveal a buffer reserved for the 256 MiB limit.
    EXPECT_LT(bytes.capacity(), 1 << 20);
}
