// File systems of a test's own, for the saves that only a real disk can refuse: a small one that fills up and
// a read-only one. They are mounted in a mount namespace that only this process enters, so nothing outside
// sees them and they go with the process. The namespace is the calling thread's: a test makes it before it
// starts threads, or saves on the thread that made it.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace PrivateMounts {

namespace detail {

inline std::string failure(const char* what, int error)
{
    return std::string(what) + ": " + std::strerror(error);
}

inline bool writeText(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    return ::close(fd) == 0 && written;
}

} // namespace detail

// Enters a mount namespace of the process's own (once). Empty when mounts can be made; otherwise why not,
// for the test's skip message. As root the namespace is enough; elsewhere a user namespace of its own makes
// the user its root (this one needs a process with no other thread yet).
inline std::string enter()
{
    static const std::string reason = [] {
        if (::unshare(CLONE_NEWNS) != 0) {
            const int asRoot = errno;
            const uid_t uid = ::getuid();
            const gid_t gid = ::getgid();
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                return detail::failure("no mount namespace", asRoot) + "; "
                    + detail::failure("no user namespace", errno);
            // Files made in the namespace belong to the user outside it.
            if (!detail::writeText("/proc/self/setgroups", "deny")
                || !detail::writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")
                || !detail::writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
                return detail::failure("the user namespace's ids cannot be mapped", errno);
        }
        // Nothing mounted here may reach the namespace the process came from.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return detail::failure("the mounts cannot be made private", errno);
        return std::string();
    }();
    return reason;
}

// A memory file system of that many bytes at folder (made if missing); empty when mounted, else why not.
inline std::string mountSmallDisk(const QString& folder, qint64 bytes)
{
    QDir().mkpath(folder);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        return detail::failure("no small disk", errno);
    return std::string();
}

// Makes folder, with what it holds, read-only from now on (as a read-only disk is): empty when done.
inline std::string makeReadOnly(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0)
        return detail::failure("no bind mount", errno);
    if (::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        const int error = errno;
        ::umount2(path.constData(), MNT_DETACH);
        return detail::failure("no read-only mount", error);
    }
    return std::string();
}

// Takes away what was mounted at folder, so that the folder can be removed.
inline void unmount(const QString& folder)
{
    ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
}

} // namespace PrivateMounts
