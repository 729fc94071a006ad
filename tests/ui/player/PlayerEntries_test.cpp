/*
 * Checks how single files turn into playlist entries, and how raw PCM is wrapped into a VGM stream
 * so that it can be played. The first tests take the wrapped stream apart byte by byte and then
 * listen for it at the device's output. The others read titles, lengths and errors from files
 * written for the purpose, and try what openFiles_ lets into the list. A file that cannot be
 * played still gives an item, whose error text says why.
 */
#include "support/PlayerTest.h"

#include "model/Project.h"
#include "ui/player/MediaFiles.h"
#include "ui/player/Player.h"
#include "vgm/GD3.h"

#include <QDir>
#include <QFile>
#include <QTableView>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>

namespace {

// Reads four bytes without checking the size; the caller must see that offset + 4 lies within the
// array.
quint32 le32(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

using PcmWrapTest = PlayerTest;

TEST_F(PcmWrapTest, BodyPlaysTheSamplesAndHeaderDescribesIt)
{
    // The sizes include an empty file and odd counts, so a stream without samples must be well
    // formed too and no padding may creep in.
    for (int n : {0, 1, 3, 1000}) {
        SCOPED_TRACE(n);
        QByteArray samples(n, '\0');
        for (int i = 0; i < n; ++i)
            samples[i] = char(i * 7);
        const QByteArray stream = Player::pcmToVgm(write(QStringLiteral("s%1.pcm").arg(n), samples));
        // A header of 128 bytes, 7 bytes before the samples and 14 after them: 3 samples give 152
        // bytes.
        ASSERT_EQ(stream.size(), 128 + n + 21);

        QByteArray count(4, '\0');
        qToLittleEndian(quint32(n), count.data());
        const QByteArray body = stream.mid(128);
        // The literal contains a zero byte, so its length has to be given; without it the array
        // would end before that byte. The same holds for the longer literal below.
        EXPECT_EQ(body.left(7), QByteArray("\x67\x66\x00", 3) + count);
        EXPECT_EQ(body.mid(7, n), samples);
        EXPECT_EQ(body.mid(n + 7), QByteArray("\xE0\x00\x00\x00\x00\x52\x2B\x80\x96", 9) + count + "\x66");

        const QByteArray header = stream.left(128);
        EXPECT_EQ(header.left(4), "Vgm ");
        // Fields of the header and their values; every other byte is 0.
        const std::pair<int, quint32> fields[] = {
            {0x04, quint32(n + 145)}, {0x08, 0x150}, {0x0C, 3579545}, {0x18, quint32(n)}, {0x2C, 7680000},
            {0x34, 0x4C},           {0x74, 1789773},
        };
        // A copy of the header from byte 4 on, hence the "offset - 4" below. Each checked field is
        // blanked in it, and what is left must be 124 zeros, so a stray value in any other field
        // fails the test. The field at 0x04 is the stream's size less 4: for 3 samples 152 - 4 =
        // 148, which is n + 145.
        QByteArray rest = header.mid(4);
        for (const auto& [offset, value] : fields) {
            EXPECT_EQ(le32(header, offset), value) << "field " << offset;
            rest.replace(offset - 4, 4, QByteArray(4, '\0'));
        }
        // SN76489 feedback and shift register width.
        EXPECT_EQ(le32(header, 0x28), 0x000F0003u);
        rest.replace(0x28 - 4, 4, QByteArray(4, '\0'));
        // No loop, no YM2413 and no tag: the writer's zeros say "none".
        EXPECT_EQ(rest, QByteArray(124, '\0'));
        EXPECT_TRUE(GD3::parseGd3(stream).title().isEmpty());
    }
}

TEST_F(PcmWrapTest, APcmEntrySoundsOnTheDevice)
{
    const QString file = write("beep.pcm", squarePCM(44100));
    player->openFiles_({file}, true);
    player->play(0);
    ASSERT_TRUE(player->isPlaying());
    const std::vector<short> mixed = pump(8192);
    // Compares by magnitude, since a square wave may peak on either side of zero. The samples are
    // widened to int first, so -32768 has a valid absolute value.
    const auto loudest = std::max_element(mixed.begin(), mixed.end(), [](short a, short b) { return std::abs(a) < std::abs(b); });
    // The end is returned only for an empty buffer; stopping here keeps the next line from reading
    // through it.
    ASSERT_NE(loudest, mixed.end());
    EXPECT_GT(std::abs(*loudest), 1000) << "the wrapped samples did not reach the output";
}

using EntryTest = PlayerTest;

TEST_F(EntryTest, VgmEntryTakesTheEnglishTagAndTheHeadersLength)
{
    Project project;
    project.info().setTitle("Green Hill");
    project.info().setAuthor("Composer");
    project.info().setGame("The Game");
    const QString file = write("zone.vgm", taggedVGM(project, 100, true, 2646000));
    const PlaylistItem item = Player::getVGMPlaylistItem(file);
    EXPECT_EQ(item.path(), file);
    EXPECT_EQ(item.title(), "Green Hill");
    EXPECT_EQ(item.artist(), "Composer");
    EXPECT_EQ(item.album(), "The Game");
    // The header gives 2646000 samples, and at 44100 a second that is 60 seconds.
    EXPECT_EQ(item.length(), 60);
    EXPECT_FALSE(item.failed());

    // An unsigned count: past 2^31 the length stays positive.
    const QString big = write("long.vgm", taggedVGM(project, 100, true, 0x80000000LL + 44100 * 5));
    // 2147704148 samples make 48700 whole seconds. Read as a signed 32-bit number the count would
    // be negative, and so would the length.
    EXPECT_EQ(Player::getVGMPlaylistItem(big).length(), int((0x80000000LL + 44100 * 5) / 44100));

    // Without a title the entry goes by its file's name, in the list as well.
    const PlaylistItem untagged = Player::getVGMPlaylistItem(write("plain.vgm", taggedVGM(project, 100, false)));
    EXPECT_EQ(untagged.title(), "plain.vgm");
    player->openFiles_({untagged.path()}, false);
    auto* table = player->findChild<QTableView*>("playlistTableView");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->model()->index(0, 0).data().toString(), "plain.vgm");
    EXPECT_EQ(untagged.artist(), "");
    EXPECT_FALSE(untagged.failed());
}

TEST_F(EntryTest, PcmEntryIsItsFileNameAndWholeSeconds)
{
    // One byte is one sample and 44100 samples make a second, with the rest dropped: 44099 bytes
    // still count as 0 seconds. The title must leave out the "drums" folder.
    const std::pair<int, int> cases[] = {{44099, 0}, {44100, 1}, {88200, 2}};
    for (const auto& [bytes, seconds] : cases) {
        SCOPED_TRACE(bytes);
        const QString file = write(QStringLiteral("drums/kick%1.pcm").arg(bytes), QByteArray(bytes, '\x80'));
        const PlaylistItem item = Player::getPCMPlaylistItem(file);
        EXPECT_EQ(item.title(), QStringLiteral("kick%1.pcm").arg(bytes));
        EXPECT_EQ(item.artist(), "");
        EXPECT_EQ(item.album(), "");
        EXPECT_EQ(item.length(), seconds);
        EXPECT_FALSE(item.failed());
    }
}

TEST_F(EntryTest, FilesThatCannotPlayAreMarkedWhenAdded)
{
    Project project;
    const QByteArray good = taggedVGM(project, 1000);
    struct FailCase {
        const char* name;
        QByteArray bytes;
        const char* error;
    };
    const FailCase cases[] = {
        {"empty.vgm", QByteArray(), "is empty"},
        {"empty.pcm", QByteArray(), "is empty"},
        {"text.vgm", QByteArray("not a tune at all, just some text that is long enough to pass a size test........"),
         "is not a VGM file"},
        {"short.vgm", good.left(100), "is cut short"},
        {"cut.vgm", good.left(good.size() - 30), "is cut short"},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = write(c.name, c.bytes);
        // The suffix picks the reader, so an empty file is tried with both of them.
        const PlaylistItem item = QString(c.name).endsWith(".pcm") ? Player::getPCMPlaylistItem(file)
                                                                   : Player::getVGMPlaylistItem(file);
        EXPECT_EQ(item.error(), c.error);
    }
    EXPECT_EQ(Player::getVGMPlaylistItem(path("missing.vgm")).error(), "cannot be read");
    EXPECT_EQ(Player::getPCMPlaylistItem(path("missing.pcm")).error(), "cannot be read");
    // Even a file that does not exist keeps its name as the title, so its row can still be
    // recognised in the list.
    EXPECT_EQ(Player::getPCMPlaylistItem(path("missing.pcm")).title(), "missing.pcm");
}

TEST_F(EntryTest, ReadsAreCappedAndNeverBlockOnSpecialFiles)
{
    // A sparse file just over the cap: refused without reading it.
    const QString huge = path("huge.pcm");
    {
        // The inner block closes the file before it is read back. One byte over the limit is the
        // smallest size that must be refused.
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(MediaFiles::kMaxFileBytes + 1));
    }
    EXPECT_EQ(MediaFiles::readFile(huge).error, "is larger than 64 MiB");
    EXPECT_EQ(Player::getPCMPlaylistItem(huge).error(), "is larger than 64 MiB");
    // A character device that never ends, and a folder.
    EXPECT_EQ(MediaFiles::readFile("/dev/zero").error, "cannot be read");
    // Both are refused for what they are, not for their size: reading /dev/zero would never come
    // to an end.
    EXPECT_EQ(MediaFiles::readFile(files.path()).error, "cannot be read");
}

TEST_F(EntryTest, OnlyVgmAndPcmFilesJoinAndFoldersAreSkipped)
{
    Project project;
    const QString vgm = write("a.VGM", taggedVGM(project, 10));
    const QString pcm = write("b.pcm", squarePCM(10));
    const QString text = write("c.txt", "x");
    // A folder whose name ends like a tune: the suffix alone does not let a path in. The
    // upper-case suffix of a.VGM, on the other hand, must be accepted.
    QDir().mkpath(path("folder.vgm"));
    player->openFiles_({vgm, text, path("folder.vgm"), pcm}, false);
    ASSERT_EQ(player->entries().size(), 2);
    EXPECT_EQ(player->entries()[0].path(), vgm);
    EXPECT_EQ(player->entries()[1].path(), pcm);
    player->openFiles_({pcm}, false);
    // Adding does not look for duplicates, so the second b.pcm makes three entries. The call after
    // it passes true, which replaces the whole list with one.
    EXPECT_EQ(player->entries().size(), 3);
    player->openFiles_({vgm}, true);
    EXPECT_EQ(player->entries().size(), 1);
}

} // namespace
