#include "platform/PhotoAlbum.h"

#include "platform/ExifMetadata.h"
#include "platform/JpegCodec.h"
#include "platform/MainThread.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool writeAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= n;
    }
    return true;
}

// Moves `from` to `to` unless `to` exists. Sets errno = EEXIST when it does.
bool moveNoReplace(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without RENAME_NOREPLACE: a hard link fails the same way when the name is taken.
    if (::link(from.constData(), to.constData()) != 0) return false;
    ::unlink(from.constData());
    return true;
}

}  // namespace

PhotoAlbum::PhotoAlbum(QString folder) : folder_(std::move(folder)) {}

QString PhotoAlbum::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QStringLiteral("/Plumeo");
}

PhotoAlbum::Result PhotoAlbum::saveJpeg(const QByteArray& jpeg, const QDateTime& captureTime) const {
    Result result;
    if (!QDir().mkpath(folder_)) {
        result.error = QStringLiteral("cannot create the album folder %1").arg(folder_);
        return result;
    }
    const QDir dir(folder_);
    QByteArray temp = QFile::encodeName(dir.filePath(QStringLiteral(".plumeo-XXXXXX.tmp")));
    const int fd = ::mkstemps(temp.data(), 4);
    if (fd < 0) {
        result.error = QStringLiteral("cannot write in %1: %2").arg(folder_, errnoText());
        return result;
    }
    // mkstemps makes the file private; give it the permissions any new file of the user gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = ::fchmod(fd, 0666 & ~mask) == 0 && writeAll(fd, jpeg) && ::fsync(fd) == 0;
    const QString writeError = ok ? QString() : errnoText();
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        ::unlink(temp.constData());
        result.error = QStringLiteral("cannot write the picture: %1")
                           .arg(writeError.isEmpty() ? errnoText() : writeError);
        return result;
    }
    const QString stem = QStringLiteral("Plumeo_") + captureTime.toString(u"yyyyMMdd_HHmmss");
    for (int n = 1; n < 100000; ++n) {
        const QString name =
            n == 1 ? stem + QStringLiteral(".jpg") : QStringLiteral("%1_%2.jpg").arg(stem).arg(n);
        const QString path = dir.filePath(name);
        if (moveNoReplace(temp, QFile::encodeName(path))) {
            if (const int dfd = ::open(QFile::encodeName(folder_).constData(), O_RDONLY | O_DIRECTORY);
                dfd >= 0) {
                ::fsync(dfd);
                ::close(dfd);
            }
            result.ok = true;
            result.path = path;
            return result;
        }
        if (errno != EEXIST) break;
    }
    result.error = QStringLiteral("cannot name the picture in %1: %2").arg(folder_, errnoText());
    ::unlink(temp.constData());
    return result;
}

PhotoAlbum::Result PhotoAlbum::saveImage(const Image& picture, const Metadata& metadata) const {
    const QDateTime when =
        metadata.captureTime.isValid() ? metadata.captureTime : QDateTime::currentDateTime();
    Result result;
    const ::Result<QImage> pixels = picture.pixels();
    if (!pixels) {
        result.error = pixels.error();
        return result;
    }
    ExifMetadata::Fields fields{when, QStringLiteral("Plumeo 3.05"), metadata.description};
    const ::Result<QByteArray> jpeg =
        JpegCodec::encode(*pixels, metadata.quality, ExifMetadata::app1Segment(fields));
    if (!jpeg) {
        result.error = jpeg.error();
        return result;
    }
    return saveJpeg(*jpeg, when);
}

void PhotoAlbum::save(const Image& picture, const Metadata& metadata,
                      std::function<void(const Result&)> done) const {
    // One short-lived thread per picture; the caller hears of the outcome on the main thread.
    std::thread([album = *this, picture, metadata, done = std::move(done)]() mutable {
        Result result = album.saveImage(picture, metadata);
        MainThread::perform([done = std::move(done), result = std::move(result)] { done(result); },
                            MainThread::NoWait);
    }).detach();
}
