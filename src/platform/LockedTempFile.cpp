#include "platform/LockedTempFile.h"

#include <QFile>
#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QByteArray randomName() {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name(8, '\0');
    // The system source: after a fork, parent and child still draw different names.
    for (char& c : name) c = kChars[QRandomGenerator::system()->bounded(int(sizeof kChars) - 1)];
    return name;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int lockExclusive(int fd) {
    int r;
    do r = ::flock(fd, LOCK_EX);
    while (r != 0 && errno == EINTR);
    return r;
}

QByteArray folderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

}  // namespace

Result<LockedTempFile> LockedTempFile::create(const QString& folder, const QString& prefix) {
    const QByteArray stem = QFile::encodeName(folder) + '/' + QFile::encodeName(prefix);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray path = stem + randomName() + ".tmp";
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return Status::error(errnoText(errno));
        }
        if (lockExclusive(fd) != 0) {
            const int error = errno;
            ::unlink(path.constData());
            ::close(fd);
            return Status::error(errnoText(error));
        }
        // Between open and flock the file was not locked yet, so a clean-up may have taken it for a
        // stale one and removed it. Then this name is no longer ours: start again with another.
        struct stat mine {
        }, named{};
        if (::fstat(fd, &mine) == 0 && ::lstat(path.constData(), &named) == 0 && sameFile(mine, named))
            return LockedTempFile(fd, path);
        ::close(fd);
    }
    return Status::error(QStringLiteral("no free name for a temporary file"));
}

int LockedTempFile::removeStale(const QString& folder, const QString& prefix) {
    const QByteArray start = QFile::encodeName(prefix);
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return 0;
    const int dirFd = ::dirfd(dir);
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(start) || !name.endsWith(".tmp") || name.size() < start.size() + 5) continue;
        // O_NONBLOCK: a FIFO of that name must not stop us.
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {
        }, named{};
        // Locked: someone is writing it. After the lock is taken, the name must still be the file we
        // opened: a writer may have moved it into place (and let go of it) meanwhile.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named) &&
            ::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

LockedTempFile::LockedTempFile(LockedTempFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::exchange(other.path_, {})) {}

LockedTempFile& LockedTempFile::operator=(LockedTempFile&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

LockedTempFile::~LockedTempFile() { release(); }

void LockedTempFile::release() {
    // Removed while still locked, so no clean-up ever sees it half gone.
    if (!path_.isEmpty()) ::unlink(path_.constData());
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    path_.clear();
}

QString LockedTempFile::path() const { return QFile::decodeName(path_); }

Status LockedTempFile::write(const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Status::error(errnoText(errno));
        if (n == 0) return Status::error(errnoText(ENOSPC));
        p += n;
        left -= n;
    }
    if (::fsync(fd_) != 0) return Status::error(errnoText(errno));
    return Status::success();
}

Status LockedTempFile::setPermissions(mode_t mode) {
    if (::fchmod(fd_, mode) != 0) return Status::error(errnoText(errno));
    return Status::success();
}

Status LockedTempFile::replace(const QString& target) {
    const QByteArray to = QFile::encodeName(target);
    if (::rename(path_.constData(), to.constData()) != 0) return Status::error(errnoText(errno));
    path_.clear();
    syncFolder(to);
    return Status::success();
}

Status LockedTempFile::moveToNewName(const QString& target, bool* taken) {
    *taken = false;
    const QByteArray to = QFile::encodeName(target);
    if (::renameat2(AT_FDCWD, path_.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        // File systems without RENAME_NOREPLACE: a hard link fails the same way when the name is taken.
        if (errno != EINVAL && errno != ENOSYS) {
            *taken = errno == EEXIST;
            return Status::error(errnoText(errno));
        }
        if (::link(path_.constData(), to.constData()) != 0) {
            *taken = errno == EEXIST;
            return Status::error(errnoText(errno));
        }
        ::unlink(path_.constData());
    }
    path_.clear();
    syncFolder(to);
    return Status::success();
}

void LockedTempFile::syncFolder(const QByteArray& target) {
    // Best effort: the file is in place either way, and some file systems refuse to sync a folder.
    // Where it works, the new name lasts through a crash.
    if (const int dirFd = ::open(folderOf(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    release();
}
