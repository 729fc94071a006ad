#include "model/SafeFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the kernel follows before it gives up with ELOOP.
constexpr int kMaxLinks = 40;
// New names tried for the file being written before the folder is taken to be full of them.
constexpr int kMaxTempNames = 100;
// Bytes of the target's name kept in the temporary file's name: enough to tell whose it is, short enough to
// stay within a file system's name length once the rest is added.
constexpr qsizetype kTempNameBytes = 64;

QString tr(const char* text)
{
    return QCoreApplication::translate("SafeFile", text);
}

QString reasonFor(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return tr("no space left on the disk");
    case EROFS:
        return tr("the folder is read-only");
    case EACCES:
    case EPERM:
        return tr("permission denied");
    case ENOENT:
    case ENOTDIR:
        return tr("the folder does not exist");
    default: {
        // The system's own words, as the rest of a status sentence.
        QString text = qt_error_string(error);
        if (!text.isEmpty())
            text[0] = text[0].toLower();
        return text;
    }
    }
}

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// The file a save at a path writes: the end of the path's chain of symbolic links.
struct Target {
    QByteArray path;
    bool exists = false;
    struct stat status {};
    int error = 0; // why the chain could not be followed
};

Target resolve(QByteArray path)
{
    Target target;
    for (int links = 0;; ++links) {
        struct stat status {};
        if (::lstat(path.constData(), &status) != 0) {
            // Nothing there yet: the save makes it (a folder that is missing shows when the file is made).
            if (errno != ENOENT)
                target.error = errno;
            target.path = path;
            return target;
        }
        if (!S_ISLNK(status.st_mode)) {
            target.path = path;
            target.exists = true;
            target.status = status;
            return target;
        }
        if (links == kMaxLinks) {
            target.error = ELOOP;
            return target;
        }
        QByteArray link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.constData(), link.data(), size_t(link.size()));
        if (length < 0 || length >= link.size()) {
            target.error = length < 0 ? errno : ENAMETOOLONG;
            return target;
        }
        link.truncate(length);
        // A relative link is read from the folder that holds it.
        path = link.startsWith('/') ? link : folderOf(path) + '/' + link;
    }
}

// Writes every part to fd and checks that the disk holds them all; the reason when it does not.
QString fill(int fd, const QList<QByteArray>& parts)
{
    qint64 total = 0;
    for (const QByteArray& part : parts) {
        const char* data = part.constData();
        qint64 left = part.size();
        while (left > 0) {
            const ssize_t written = ::write(fd, data, size_t(left));
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                return reasonFor(errno);
            // A regular file takes at least one byte or says why not; anything else is a fault of the disk.
            if (written == 0)
                return reasonFor(EIO);
            data += written;
            left -= written;
            total += written;
        }
    }
    // Space is often only claimed when the data leaves the cache (network and copy-on-write file systems):
    // the sync is where such a disk says that it is full.
    if (::fsync(fd) != 0)
        return reasonFor(errno);
    struct stat written {};
    if (::fstat(fd, &written) != 0)
        return reasonFor(errno);
    if (written.st_size != total)
        return tr("the disk holds %1 of its %2 bytes").arg(written.st_size).arg(total);
    return QString();
}

} // namespace

namespace SafeFile {

QString write(const QString& path, const QByteArray& bytes)
{
    return write(path, QList<QByteArray>{bytes});
}

QString write(const QString& path, const QList<QByteArray>& parts)
{
    const QByteArray given = QFile::encodeName(path);
    if (given.isEmpty())
        return tr("no file name");
    const Target target = resolve(given);
    if (target.error != 0)
        return reasonFor(target.error);
    if (target.exists && !S_ISREG(target.status.st_mode)) {
        // Through a link, the thing at its end is named: the user picked the link's name.
        const QString found = QFile::decodeName(target.path);
        const QString name = QFileInfo(found).fileName();
        return tr("%1 is not a regular file").arg(name.isEmpty() ? found : name);
    }
    // A file the user may not change is not replaced, though its folder would allow that.
    if (target.exists && ::access(target.path.constData(), W_OK) != 0)
        return reasonFor(errno);

    const QByteArray folder = folderOf(target.path);
    const QByteArray name = target.path.mid(target.path.lastIndexOf('/') + 1).left(kTempNameBytes);
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < kMaxTempNames; ++attempt) {
        temp = folder + "/." + name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return reasonFor(errno);
    }
    if (fd < 0)
        return reasonFor(EEXIST);
    // The new file keeps the old one's permissions; a file system without them (FAT) still takes the save.
    if (target.exists)
        ::fchmod(fd, target.status.st_mode & 07777);
    QString reason = fill(fd, parts);
    // A network file system may report a failed write only here.
    if (::close(fd) != 0 && reason.isNull())
        reason = reasonFor(errno);
    if (reason.isNull() && ::rename(temp.constData(), target.path.constData()) != 0)
        reason = reasonFor(errno);
    if (!reason.isNull()) {
        ::unlink(temp.constData());
        return reason;
    }
    // The new name on the disk too. The file is in place already: a folder that cannot be synced is no
    // failed save.
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return QString();
}

} // namespace SafeFile
