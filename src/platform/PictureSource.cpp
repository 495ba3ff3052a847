/*
 * Reads a picture's encoded bytes, either from a file descriptor shared by every copy of the
 * source or from a byte array, always by absolute position. The File holder closes its descriptor
 * when the last source sharing it goes away. A file's size is taken once from fstat at open time.
 * Positional reads keep no file offset, so concurrent reads do not disturb one another.
 */
#include "platform/PictureSource.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

struct PictureSource::File {
    int fd = -1;
    qint64 size = 0;
    ~File() {
        if (fd >= 0) ::close(fd);
    }
};

namespace {

QString notRegular(mode_t mode) {
    if (S_ISDIR(mode)) return QStringLiteral("a folder, not a picture file");
    if (S_ISFIFO(mode)) return QStringLiteral("a FIFO, not a regular file");
    if (S_ISSOCK(mode)) return QStringLiteral("a socket, not a regular file");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device, not a regular file");
    return QStringLiteral("not a regular file");
}

}  // namespace

Result<PictureSource> PictureSource::open(const QString& path) {
    if (path.isEmpty()) return Status::error(QStringLiteral("no file name"));
    // A leading ':' marks a Qt resource path, which has no descriptor to open.
    if (path.startsWith(u':')) {
        // A resource embedded in the program (see Bundle): small, and read whole.
        QFile resource(path);
        if (!resource.open(QIODevice::ReadOnly)) return Status::error(resource.errorString());
        return fromBytes(resource.readAll());
    }
    // O_NONBLOCK: opening a FIFO without a writer, or a serial line, must not wait. Regular files
    // ignore the flag.
    auto file = std::make_shared<File>();
    do {
        file->fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (file->fd < 0 && errno == EINTR);
    // On this and each later early return, the File holder closes the descriptor as the shared
    // pointer is dropped.
    if (file->fd < 0) return Status::error(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    if (::fstat(file->fd, &st) != 0) return Status::error(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(st.st_mode)) return Status::error(notRegular(st.st_mode));
    // Recorded once: if the file grows or shrinks later, size() still reports this value.
    file->size = qint64(st.st_size);
    PictureSource source;
    source.file_ = std::move(file);
    return source;
}

PictureSource PictureSource::fromBytes(QByteArray bytes) {
    PictureSource source;
    source.bytes_ = std::move(bytes);
    return source;
}

qint64 PictureSource::size() const { return file_ ? file_->size : bytes_.size(); }

qint64 PictureSource::read(qint64 offset, void* into, qint64 size) const {
    if (offset < 0 || size < 0) {
        errno = EINVAL;
        return -1;
    }
    if (!file_) {
        // Clamped at both ends: with 10 bytes, offset 8 and size 5 copy 2, and offset 12 copies 0,
        // never a negative count.
        const qint64 n = std::max<qint64>(0, std::min(size, qint64(bytes_.size()) - offset));
        if (n > 0) std::memcpy(into, bytes_.constData() + offset, size_t(n));
        return n;
    }
    qint64 done = 0;
    auto* out = static_cast<char*>(into);
    while (done < size) {
        // pread may return fewer bytes than asked, so the loop continues from where it stopped
        // until all are read or the end is reached.
        const ssize_t n = ::pread(file_->fd, out + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        // End of file: the bytes read so far are returned, so a short count means the file ended.
        if (n == 0) break;
        done += n;
    }
    return done;
}

QByteArray PictureSource::head(qint64 size) const {
    if (!file_) return bytes_.left(size);
    // The buffer is allocated at the requested size and then cut to the count actually read. A
    // read error yields an empty array.
    QByteArray bytes(size, Qt::Uninitialized);
    const qint64 n = read(0, bytes.data(), size);
    if (n < 0) return {};
    bytes.truncate(n);
    return bytes;
}
