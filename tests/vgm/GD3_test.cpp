// The GD3 tag: written from the project's information, read back from VGM files, hostile ones included.
#include "model/Project.h"
#include "vgm/GD3.h"
#include "vgm/support/VgmCommands.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vgmtest;

namespace {

// A VGM file of a 0x40-byte header and two commands, then the tag, with the header pointing at it.
QByteArray vgmWithTag(const QByteArray& tag)
{
    QByteArray file(0x40, '\0');
    file.replace(0, 4, "Vgm ");
    file.append(bytes("70 66"));
    const quint32 relative = quint32(file.size() - 0x14);
    for (int i = 0; i < 4; ++i)
        file[0x14 + i] = char((relative >> (8 * i)) & 0xFF);
    return file + tag;
}

QString save(const QTemporaryDir& dir, const QByteArray& data)
{
    const QString path = dir.filePath("tune.vgm");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    return path;
}

} // namespace

TEST(GD3Tag, EmptyInformationGivesTheSystemNameAndTenEmptyStrings)
{
    Project project;
    project.info().setReleaseDate(QDate());
    const QByteArray tag = GD3::generateGd3(project);
    ASSERT_EQ(tag.size(), 84);
    EXPECT_EQ(hex(tag.left(12)), "47 64 33 20 00 01 00 00 48 00 00 00");
    // Strings 1 to 4 empty, then "Sega Mega Drive / Genesis" in UTF-16LE.
    EXPECT_EQ(hex(tag.mid(12, 10)), "00 00 00 00 00 00 00 00 53 00");
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(tag.constData() + 20), 25),
              QStringLiteral("Sega Mega Drive / Genesis"));
}

TEST(GD3Tag, WrittenInformationReadsBack)
{
    Project project;
    project.info().setTitle(QStringLiteral("Lumière — 夜の歌"));
    project.info().setGame(QStringLiteral("Über Quest"));
    project.info().setAuthor(QStringLiteral("Ада"));
    project.info().setReleaseDate(QDate(2024, 3, 5));
    project.info().setNotes(QStringLiteral("notes"));
    const QByteArray tag = GD3::generateGd3(project);
    EXPECT_NE(tag.indexOf(QByteArray("2\0000\0002\0004\000/\0000\0003\000/\0000\0005\0", 20)), -1);

    QTemporaryDir dir;
    const GD3 read = GD3::parseGd3(save(dir, vgmWithTag(tag)));
    EXPECT_EQ(read.title(), project.info().title());
    EXPECT_EQ(read.game(), project.info().game());
    EXPECT_EQ(read.author(), project.info().author());
    EXPECT_EQ(read.releaseDate(), QDate(2024, 3, 5));

    const GD3 inMemory = GD3::parseGd3(vgmWithTag(tag));
    EXPECT_EQ(inMemory.title(), project.info().title());
}

// The tag keeps within the ceilings of the project's texts, whatever the project holds: a title of 4 KiB of
// UTF-8 at most (cut at a character's start), notes of 1 MiB.
TEST(GD3Tag, LongTextsAreCutToTheirCeilings)
{
    Project project;
    project.info().setTitle(QString(3000, QChar(0x00E9)));     // 6,000 bytes of UTF-8
    project.info().setAuthor(QString(5000, QLatin1Char('a')));
    project.info().setNotes(QString((1 << 20) + 7, QLatin1Char('n')));
    const QByteArray tag = GD3::generateGd3(project);
    const GD3 read = GD3::parseGd3(vgmWithTag(tag));
    EXPECT_EQ(read.title(), QString(2048, QChar(0x00E9)));
    EXPECT_EQ(read.author(), QString(4096, QLatin1Char('a')));
    // Eleven strings of UTF-16 and their terminators: the notes' megabyte of units dominates.
    EXPECT_LT(tag.size(), 2 * ((1 << 20) + 4 * 4096 + 64));
}

TEST(GD3Tag, AFileWithoutAUsableTagGivesEmptyFields)
{
    Project project;
    project.info().setTitle(QStringLiteral("Title"));
    const QByteArray good = vgmWithTag(GD3::generateGd3(project));

    QByteArray noTag = good;
    noTag.replace(0x14, 4, QByteArray(4, '\0'));
    QByteArray pastTheEnd = good;
    pastTheEnd.replace(0x14, 4, bytes("00 00 00 7F"));
    QByteArray wrongMagic = good;
    wrongMagic[0x42] = 'X';
    QByteArray huge = good;
    huge.replace(0x14, 4, bytes("FF FF FF FF"));

    struct FileCase {
        const char* what;
        QByteArray data;
    };
    const FileCase cases[] = {
        {"offset 0", noTag},
        {"offset past the end", pastTheEnd},
        {"offset at the largest value", huge},
        {"no Gd3 magic", wrongMagic},
        {"header cut short", good.left(0x10)},
        {"empty file", QByteArray()},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const GD3 read = GD3::parseGd3(save(dir, c.data));
        EXPECT_TRUE(read.title().isEmpty());
        EXPECT_TRUE(read.game().isEmpty());
        EXPECT_TRUE(read.author().isEmpty());
        EXPECT_TRUE(read.releaseDate().isNull());
    }
    const GD3 missing = GD3::parseGd3(dir.filePath("missing.vgm"));
    EXPECT_TRUE(missing.title().isEmpty());
    EXPECT_TRUE(missing.releaseDate().isNull());
}

TEST(GD3Tag, StringsCutShortYieldWhatWasRead)
{
    Project project;
    project.info().setTitle(QStringLiteral("Complete"));
    project.info().setGame(QStringLiteral("Cut here"));
    const QByteArray tag = GD3::generateGd3(project);
    // Title, its Japanese form, then four characters of the game name.
    const int cut = 12 + (8 + 1) * 2 + 2 + 4 * 2;
    QTemporaryDir dir;
    const GD3 read = GD3::parseGd3(save(dir, vgmWithTag(tag.left(cut))));
    EXPECT_EQ(read.title(), QStringLiteral("Complete"));
    EXPECT_EQ(read.game(), QStringLiteral("Cut "));
    EXPECT_TRUE(read.author().isEmpty());

    // A declared length shorter than the strings ends them there too, even though the file goes on.
    QByteArray shortLength = tag;
    shortLength.replace(8, 4, bytes("06 00 00 00"));
    const GD3 bounded = GD3::parseGd3(vgmWithTag(shortLength));
    EXPECT_EQ(bounded.title(), QStringLiteral("Com"));
    EXPECT_TRUE(bounded.game().isEmpty());
}
