// The one writer of every save: a save that fails says why and leaves the disk as it was; a save never
// writes onto anything but a regular file.
#include "model/SafeFile.h"

#include "model/support/PrivateMounts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

#include <ostream>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// QString, which is not the global one when Qt is built with a namespace of its own.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// Each test gets a new fixture and so a new temporary folder. Mounts made inside that folder must
// be listed in mounted, or TearDown will not take them away.
class SafeFileTest : public ::testing::Test
{
protected:
    // Runs before the members are destroyed, also after a skip or a fatal failure. The order
    // matters: QTemporaryDir deletes its folder in its destructor, and a folder that is still a
    // mount point cannot be removed.
    void TearDown() override
    {
        for (const QString& folder : mounted)
            PrivateMounts::unmount(folder);
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    static QByteArray read(const QString& file)
    {
        QFile input(file);
        // The marker keeps a file that cannot be opened from comparing equal to an empty one.
        return input.open(QIODevice::ReadOnly) ? input.readAll() : QByteArray("<unreadable>");
    }

    static void put(const QString& file, const QByteArray& bytes)
    {
        QFile output(file);
        // A fatal failure here only leaves put; the calling test goes on. The file is flushed and
        // closed when output goes out of scope.
        ASSERT_TRUE(output.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(output.write(bytes), bytes.size());
    }

    // The names in a folder, hidden ones too.
    static QStringList entries(const QString& folder)
    {
        // System brings in pipes, device nodes and links whose target is missing, and Hidden shows
        // a temporary file with a leading dot. Sorting by name gives the comparisons a fixed
        // order.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }

    // A small disk of its own at name, or the reason there is none.
    std::string smallDisk(const QString& name, qint64 bytes)
    {
        // Must come before any mount. Both calls report success with an empty string, and the
        // folder is listed for TearDown only once its mount has succeeded.
        const std::string cannot = PrivateMounts::enter();
        if (!cannot.empty())
            return cannot;
        const std::string failed = PrivateMounts::mountSmallDisk(path(name), bytes);
        if (failed.empty())
            mounted.append(path(name));
        return failed;
    }

    QTemporaryDir dir;
    QStringList mounted;
};

// Bytes that show a shift or a mix-up: each is 7 more than the one before, modulo 256, so the
// sequence repeats only after 256 bytes. Two seeds give contents that differ at every place, as
// 'o' (111) and 'n' (110) do.
QByteArray pattern(int size, char seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7);
    return bytes;
}

// Fills the rest of the disk that holds folder with one file.
void fill(const QString& folder)
{
    QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
    // Unbuffered, so that each write meets the disk at once. With a buffer, write could report a
    // full block that the disk has no room for.
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(1024, 'f');
    // A short count or -1 ends the loop; that is how the full disk shows.
    while (filler.write(block) == block.size()) {
    }
}

} // namespace

TEST_F(SafeFileTest, ASaveThatFitsReplacesTheFileAndKeepsItsPermissions)
{
    const QString target = path(QStringLiteral("song.vlp"));
    put(target, "old");
    // Set explicitly, so that the check below does not rest on the umask of the test run.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    const QByteArray parts[] = {"head", pattern(70000, 'a'), "", "tail"};
    // A null string means success, any other result is the reason for the failure. The empty third
    // part must add nothing: 4 + 70000 + 0 + 4 = 70008 bytes.
    EXPECT_TRUE(SafeFile::write(target, QList<QByteArray>(std::begin(parts), std::end(parts))).isNull());
    EXPECT_EQ(read(target), QByteArray("head") + pattern(70000, 'a') + "tail");
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &status), 0);
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    // The song alone: no temporary file stays beside it.
    EXPECT_EQ(entries(dir.path()), QStringList{"song.vlp"});

    // A new file, and an empty one.
    EXPECT_TRUE(SafeFile::write(path(QStringLiteral("new.mid")), QByteArray()).isNull());
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("new.mid"))).isFile());
    EXPECT_EQ(QFileInfo(path(QStringLiteral("new.mid"))).size(), 0);
}

TEST_F(SafeFileTest, AFullDiskKeepsTheOldFileByteForByteAndSaysSo)
{
    // The sizes a QSaveFile only buffers (it then reports success it did not have) and one it writes at once.
    for (const int size : {2, 4096, 8255, 40000}) {
        SCOPED_TRACE(size);
        // A disk for each size, because those of earlier rounds stay mounted until TearDown.
        const QString disk = QStringLiteral("disk%1").arg(size);
        const std::string cannot = smallDisk(disk, 64 * 1024);
        if (!cannot.empty())
            GTEST_SKIP() << "no small disk of the test's own: " << cannot;
        const QString target = QDir(path(disk)).filePath(QStringLiteral("old.vlp"));
        const QByteArray old = pattern(8255, 'o');
        put(target, old);
        // Only after the old file is written, which needs room itself.
        fill(path(disk));

        EXPECT_EQ(SafeFile::write(target, pattern(size, 'n')), QStringLiteral("no space left on the disk"));
        EXPECT_EQ(read(target), old);
        EXPECT_EQ(entries(path(disk)), (QStringList{"filler", "old.vlp"}));
        // A new file on the full disk: none is left behind.
        EXPECT_EQ(SafeFile::write(QDir(path(disk)).filePath(QStringLiteral("new.vlp")), pattern(size, 'n')),
                  QStringLiteral("no space left on the disk"));
        EXPECT_EQ(entries(path(disk)), (QStringList{"filler", "old.vlp"}));

        // With room again the same save goes through.
        ASSERT_TRUE(QFile::remove(QDir(path(disk)).filePath(QStringLiteral("filler"))));
        // The old 8255 bytes and the largest new content, 40000, come to 48255 and so fit side by
        // side in the 65536 bytes of the disk.
        EXPECT_TRUE(SafeFile::write(target, pattern(size, 'n')).isNull());
        EXPECT_EQ(read(target), pattern(size, 'n'));
        EXPECT_EQ(entries(path(disk)), QStringList{"old.vlp"});
    }
}

TEST_F(SafeFileTest, AFolderThatCannotBeWrittenSaysWhy)
{
    // A regular file used as if it were a folder: "plain/new.vlp" must give the same reason as a
    // folder that is missing.
    put(path(QStringLiteral("plain")), "x");
    const QString readOnly = path(QStringLiteral("read-only"));
    ASSERT_TRUE(QDir().mkpath(readOnly));
    const QString kept = QDir(readOnly).filePath(QStringLiteral("kept.vlp"));
    // Has to be written before the folder is made read-only.
    put(kept, "old");
    const std::string cannot = PrivateMounts::enter();
    // The remount is tried only when enter succeeded. Without it the two read-only cases are left
    // out and the others still run.
    const bool mountedReadOnly = cannot.empty() && PrivateMounts::makeReadOnly(readOnly).empty();
    if (mountedReadOnly)
        mounted.append(readOnly);

    struct Case {
        QString target;
        QString reason;
    };
    QList<Case> cases = {
        {path(QStringLiteral("missing/new.vlp")), QStringLiteral("the folder does not exist")},
        {path(QStringLiteral("plain/new.vlp")), QStringLiteral("the folder does not exist")},
    };
    if (mountedReadOnly) {
        cases.append({QDir(readOnly).filePath(QStringLiteral("new.vlp")), QStringLiteral("the folder is read-only")});
        cases.append({kept, QStringLiteral("the folder is read-only")});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        EXPECT_EQ(SafeFile::write(c.target, "new"), c.reason);
    }
    EXPECT_EQ(read(kept), QByteArray("old"));
    EXPECT_EQ(entries(readOnly), QStringList{"kept.vlp"});
    // The refused saves did not create "missing" either.
    EXPECT_EQ(entries(dir.path()), (QStringList{"plain", "read-only"}));
    // The skip stands last, so that everything that needs no mount has been checked by then.
    if (!mountedReadOnly)
        GTEST_SKIP() << "no read-only mount of the test's own: " << cannot;
}

TEST_F(SafeFileTest, ANodeThatIsNoRegularFileIsRefusedAndLeftAsItWas)
{
    struct Node {
        const char* name;
        mode_t type;
    };
    const Node nodes[] = {{"pipe", S_IFIFO}, {"folder", S_IFDIR}, {"device", S_IFCHR}};
    QStringList made;
    for (const Node& node : nodes) {
        const QByteArray nodePath = QFile::encodeName(path(QString::fromLatin1(node.name)));
        int result = -1;
        if (node.type == S_IFIFO)
            result = ::mkfifo(nodePath.constData(), 0666);
        else if (node.type == S_IFDIR)
            result = ::mkdir(nodePath.constData(), 0777);
        else
            // The numbers of the null device; the node is the test's own and is never opened.
            result = ::mknod(nodePath.constData(), S_IFCHR | 0666, makedev(1, 3));
        // Only the device node may fail to be made. It then stays out of made, so it gets no links
        // and no saves.
        if (result != 0) {
            // Making a device node needs a privilege not every test run has.
            ASSERT_EQ(node.type, mode_t(S_IFCHR)) << node.name;
            std::cout << "no device node of the test's own: " << std::strerror(errno) << '\n';
            continue;
        }
        made.append(QString::fromLatin1(node.name));
        // Reached by an absolute link, by a relative one and by a link to that link.
        const QString name = QString::fromLatin1(node.name);
        ASSERT_TRUE(QFile::link(path(name), path(name + QStringLiteral("-absolute.rom"))));
        // The target is the bare name, which the system resolves against the folder of the link,
        // not the working directory.
        ASSERT_EQ(::symlink(node.name, QFile::encodeName(path(name + QStringLiteral("-relative.rom"))).constData()), 0);
        ASSERT_TRUE(
            QFile::link(path(name + QStringLiteral("-relative.rom")), path(name + QStringLiteral("-chain.rom"))));
    }
    // Taken after all links exist: four entries for each node made, so twelve with the device and
    // eight without.
    const QStringList before = entries(dir.path());

    for (const QString& name : made) {
        struct stat original {};
        // lstat does not follow links, so it describes the node itself even if a save had put
        // something else in its place.
        ASSERT_EQ(::lstat(QFile::encodeName(path(name)).constData(), &original), 0);
        // Through links, the node at their end is named.
        const QString saves[] = {path(name), path(name + QStringLiteral("-absolute.rom")),
                                 path(name + QStringLiteral("-relative.rom")),
                                 path(name + QStringLiteral("-chain.rom"))};
        for (const QString& target : saves) {
            SCOPED_TRACE(target.toStdString());
            // The reason names the node and not the link used to reach it. The pipe has no reader,
            // so a save that simply opened it for writing would block here.
            EXPECT_EQ(SafeFile::write(target, "ok"), QStringLiteral("%1 is not a regular file").arg(name));
            struct stat now {};
            ASSERT_EQ(::lstat(QFile::encodeName(path(name)).constData(), &now), 0);
            EXPECT_EQ(now.st_mode, original.st_mode);
            // The same inode number shows that the node was not removed and made anew; st_rdev
            // does the same for the numbers of the device.
            EXPECT_EQ(now.st_ino, original.st_ino);
            EXPECT_EQ(now.st_rdev, original.st_rdev);
        }
        EXPECT_EQ(QFileInfo(path(name + QStringLiteral("-absolute.rom"))).symLinkTarget(), path(name));
    }
    EXPECT_EQ(entries(dir.path()), before);
    EXPECT_TRUE(entries(path(QStringLiteral("folder"))).isEmpty());
}

TEST_F(SafeFileTest, ALinkToARegularFileWritesThatFileAndStays)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("songs"))));
    const QString file = path(QStringLiteral("songs/real.vlp"));
    put(file, "old");
    ASSERT_EQ(::symlink("songs/real.vlp", QFile::encodeName(path(QStringLiteral("link.vlp"))).constData()), 0);
    // Two steps to the file: chain.vlp leads to link.vlp, and that to songs/real.vlp.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("link.vlp")), path(QStringLiteral("chain.vlp"))));
    // A link to a file not there yet makes that file.
    ASSERT_EQ(::symlink("songs/later.vlp", QFile::encodeName(path(QStringLiteral("later.vlp"))).constData()), 0);

    EXPECT_TRUE(SafeFile::write(path(QStringLiteral("chain.vlp")), "new").isNull());
    EXPECT_EQ(read(file), QByteArray("new"));
    EXPECT_TRUE(SafeFile::write(path(QStringLiteral("later.vlp")), "made").isNull());
    EXPECT_EQ(read(path(QStringLiteral("songs/later.vlp"))), QByteArray("made"));
    for (const char* link : {"link.vlp", "chain.vlp", "later.vlp"}) {
        SCOPED_TRACE(link);
        // Looks at the link itself; a save that renamed its new file over the link would leave a
        // regular file here.
        EXPECT_TRUE(QFileInfo(path(QString::fromLatin1(link))).isSymLink());
    }
    // The new file lies where the link points, and no temporary file is left in that folder.
    EXPECT_EQ(entries(path(QStringLiteral("songs"))), (QStringList{"later.vlp", "real.vlp"}));

    // Links that lead round in a circle end nowhere: refused, and left as they are.
    ASSERT_EQ(::symlink("loop-b", QFile::encodeName(path(QStringLiteral("loop-a"))).constData()), 0);
    // A link may be made before its target exists, so the first one can already point at loop-b.
    ASSERT_EQ(::symlink("loop-a", QFile::encodeName(path(QStringLiteral("loop-b"))).constData()), 0);
    EXPECT_EQ(SafeFile::write(path(QStringLiteral("loop-a")), "x"),
              QStringLiteral("too many levels of symbolic links"));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("loop-a"))).isSymLink());
    EXPECT_EQ(entries(dir.path()), (QStringList{"chain.vlp", "later.vlp", "link.vlp", "loop-a", "loop-b", "songs"}));
}
