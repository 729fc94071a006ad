/*
 * Checks how a sample ROM is laid out and written, mostly by writing one to a temporary folder and
 * reading it back through ROM. The header is a two-byte count, then for each row four bytes plus
 * the UTF-8 name plus one byte; the samples follow in row order. The offsets come from the names
 * and the sample sizes together, so a change to either moves them. Refused writes must return
 * false with a message.
 */
#include "model/ROM.h"
#include "ui/pcm/ROMBuilderCore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ROMBuilderCoreTest : public ::testing::Test
{
protected:
    // A sample file whose bytes count up from seed, so a copied sample shows where it came from.
    QString sample(const QString& name, qint64 bytes, int seed = 0)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray data(bytes, '\0');
        for (qint64 i = 0; i < bytes; ++i) {
            // The value wraps after 255, so with seed 1 the byte at index 255 is 0 again.
            data[i] = char((seed + i) & 0xFF);
        }
        file.write(data);
        return path;
    }

    static QByteArray read(const QString& path)
    {
        QFile file(path);
        // A file that cannot be opened reads as empty, so a comparison with expected content fails
        // instead of the helper.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

TEST_F(ROMBuilderCoreTest, KickAndSnareGiveTheDocumentedLayout)
{
    const QString kick = sample(QStringLiteral("kick.pcm"), 1000, 1);
    const QString snare = sample(QStringLiteral("snare.pcm"), 70000, 2);
    const QStringList names{QStringLiteral("kick"), QStringLiteral("snare")};
    const QList<qint64> sizes{ROMBuilderCore::sourceBytes(kick), ROMBuilderCore::sourceBytes(snare)};
    // The snare file has 70000 bytes, but a sample holds at most 65535, so its last 4465 bytes are
    // left out.
    EXPECT_EQ(sizes, (QList<qint64>{1000, 65535}));
    EXPECT_EQ(ROMBuilderCore::headerBytes(names), 21);
    // The header takes 2 + (4 + 4 + 1) + (4 + 5 + 1) = 21 bytes, and the snare starts after the
    // kick at 21 + 1000 = 1021.
    EXPECT_EQ(ROMBuilderCore::offsets(names, sizes), (QList<qint64>{21, 1021}));

    const QString target = dir.filePath(QStringLiteral("out.rom"));
    QString error;
    ASSERT_TRUE(ROMBuilderCore::write(target, names, {kick, snare}, &error)) << error.toStdString();
    const QByteArray bytes = read(target);
    ASSERT_EQ(bytes.size(), 66556);
    EXPECT_EQ(bytes.left(21), ROMBuilderCore::header(names, sizes));
    EXPECT_EQ(bytes.mid(21, 1000), read(kick));
    // Reading to the end of the file also shows that nothing follows the last sample.
    EXPECT_EQ(bytes.mid(1021), read(snare).left(65535));

    const ROM rom(target);
    EXPECT_EQ(rom.names(), names);
    EXPECT_EQ(rom.offsets(), (QList<uint32_t>{21, 1021}));
    EXPECT_EQ(rom.size(0), 1000);
    EXPECT_EQ(rom.size(1), 65535);
}

TEST_F(ROMBuilderCoreTest, EmptyTableWritesTwoZeroBytes)
{
    const QString target = dir.filePath(QStringLiteral("empty.rom"));
    ASSERT_TRUE(ROMBuilderCore::write(target, {}, {}));
    EXPECT_EQ(read(target), QByteArray(2, '\0'));
    EXPECT_EQ(ROM(target).count(), 0);
}

TEST_F(ROMBuilderCoreTest, NamesCountTheirUtf8BytesAndNeverCarryAZero)
{
    const QString name = QStringLiteral("caf\u00e9 \u30c9\u30e9\u30e0");
    // The name has 9 characters but 15 bytes in UTF-8, so the header is 2 + 4 + 15 + 1 = 22 bytes.
    EXPECT_EQ(ROMBuilderCore::headerBytes({name}), 2 + 4 + name.toUtf8().size() + 1);
    const QString withZero = QStringLiteral("ab") + QChar(0) + QStringLiteral("c");
    // The zero character is taken out and the text after it kept; the name is not cut short at
    // "ab".
    EXPECT_EQ(ROMBuilderCore::nameBytes(withZero), QByteArray("abc"));

    const QString a = sample(QStringLiteral("a.pcm"), 10, 3);
    const QString target = dir.filePath(QStringLiteral("names.rom"));
    // One source file may serve several rows; both rows read back as samples of 10 bytes.
    ASSERT_TRUE(ROMBuilderCore::write(target, {name, withZero}, {a, a}));
    const ROM rom(target);
    EXPECT_EQ(rom.names(), (QStringList{name, QStringLiteral("abc")}));
    EXPECT_EQ(rom.size(0), 10);
    EXPECT_EQ(rom.size(1), 10);
}

TEST_F(ROMBuilderCoreTest, MissingSourceGivesAnEmptySample)
{
    const QString missing = dir.filePath(QStringLiteral("gone.pcm"));
    const QString b = sample(QStringLiteral("b.pcm"), 5, 9);
    EXPECT_EQ(ROMBuilderCore::sourceBytes(missing), 0);
    EXPECT_EQ(ROMBuilderCore::sourceBytes(dir.path()), 0); // a folder is no sample
    const QString target = dir.filePath(QStringLiteral("gap.rom"));
    // A missing source does not fail the write. Its row stays in the table with no bytes, so the
    // numbers of the samples after it do not shift.
    ASSERT_TRUE(ROMBuilderCore::write(target, {QStringLiteral("gone"), QStringLiteral("b")}, {missing, b}));
    const ROM rom(target);
    ASSERT_EQ(rom.count(), 2);
    EXPECT_EQ(rom.size(0), 0);
    EXPECT_EQ(rom.size(1), 5);
    EXPECT_EQ(read(target).right(5), read(b));
}

TEST_F(ROMBuilderCoreTest, RefusesMoreRowsThanTheCountHolds)
{
    const QStringList names(ROMBuilderCore::kMaxRows + 1, QStringLiteral("x"));
    // Empty paths give rows without sample bytes, so the row limit can be tested without creating
    // any sample files.
    const QStringList files(ROMBuilderCore::kMaxRows + 1, QString());
    EXPECT_TRUE(ROMBuilderCore::header(names, {}).isEmpty());
    const QString target = dir.filePath(QStringLiteral("big.rom"));
    QString error;
    EXPECT_FALSE(ROMBuilderCore::write(target, names, files, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(target));

    // Exactly as many rows as the count holds is still a ROM.
    EXPECT_TRUE(ROMBuilderCore::write(target, names.mid(1), files.mid(1)));
    EXPECT_EQ(ROM(target).count(), ROMBuilderCore::kMaxRows);
}

TEST_F(ROMBuilderCoreTest, UnwritableTargetFailsWithAMessage)
{
    const QString a = sample(QStringLiteral("a.pcm"), 10);
    QString error;
    EXPECT_FALSE(ROMBuilderCore::write(dir.filePath(QStringLiteral("no/such/folder/x.rom")), {QStringLiteral("a")},
                                       {a}, &error));
    EXPECT_FALSE(error.isEmpty());

}

TEST(ROMBuilderSizeText, BytesThenWholeKibibytes)
{
    struct Case
    {
        uint32_t total;
        const char* text;
    };
    // Kibibytes are rounded down: 66535 / 1024 is about 64.97 and is shown as 64.
    for (const Case& c : {Case{0, "Size: 0 B"}, Case{1023, "Size: 1023 B"}, Case{1024, "Size: 1 kB"},
                          Case{66535, "Size: 64 kB"}, Case{66556, "Size: 64 kB"}}) {
        EXPECT_EQ(ROMBuilderCore::sizeText(c.total).toStdString(), c.text);
    }
}

} // namespace
