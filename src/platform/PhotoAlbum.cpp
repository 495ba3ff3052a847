/*
 * Saves pictures into one folder. saveImageTo turns an image's pixels into JPEG bytes carrying an
 * EXIF APP1 segment. saveJpegTo writes those bytes into a locked temporary file and moves it to
 * the first free name built from the capture time. saveJpeg and saveImage run these steps on the
 * caller's thread. save() runs saveImageTo as a task on the album's Worker and hands the outcome
 * to done. The test hook is one function-local static, read by every save task.
 */
#include "platform/PhotoAlbum.h"

#include "PlumeoVersion.h"
#include "platform/ExifMetadata.h"
#include "platform/JpegCodec.h"
#include "platform/LockedTempFile.h"

#include <QDir>
#include <QStandardPaths>

namespace {

const QString kTempPrefix = QStringLiteral(".plumeo-");

Result<QString> saveJpegTo(const QString& folder, const QByteArray& jpeg, const QDateTime& captureTime) {
    if (!QDir().mkpath(folder))
        return Status::error(QStringLiteral("cannot create the album folder %1").arg(folder));
    // Tidying runs before our own file exists. Files that other savers, in this process or
    // another, still hold locked are left alone.
    LockedTempFile::removeStale(folder, kTempPrefix);
    Result<LockedTempFile> temp = LockedTempFile::create(folder, kTempPrefix);
    if (!temp) return temp.status().prefixed(QStringLiteral("cannot write in %1: ").arg(folder));
    if (Status written = temp->write(jpeg); !written)
        return written.prefixed(QStringLiteral("cannot write the picture: "));
    const QDir dir(folder);
    const QString stem = QStringLiteral("Plumeo_") + captureTime.toString(u"yyyyMMdd_HHmmss");
    // n = 1 gives "stem.jpg", n = 2 gives "stem_2.jpg", and so on. Only a taken name moves on to
    // the next n; any other failure ends the save. On every failed return the unmoved temporary
    // file is removed by the LockedTempFile destructor.
    for (int n = 1; n < 100000; ++n) {
        const QString path = dir.filePath(n == 1 ? stem + QStringLiteral(".jpg")
                                                 : QStringLiteral("%1_%2.jpg").arg(stem).arg(n));
        bool taken = false;
        const Status moved = temp->moveToNewName(path, &taken);
        if (moved) return path;
        if (!taken) return moved.prefixed(QStringLiteral("cannot name the picture in %1: ").arg(folder));
    }
    return Status::error(QStringLiteral("cannot name the picture in %1: every name is taken").arg(folder));
}

Result<QString> saveImageTo(const QString& folder, const Image& picture,
                            const PhotoAlbum::Metadata& metadata) {
    // One instant dates both the EXIF fields and the file name, so the two always agree.
    const QDateTime when =
        metadata.captureTime.isValid() ? metadata.captureTime : QDateTime::currentDateTime();
    const Result<Bitmap> pixels = picture.pixels();
    if (!pixels) return pixels.status();
    ExifMetadata::Fields fields{when, QStringLiteral("Plumeo " PLUMEO_VERSION), metadata.description};
    const Result<QByteArray> jpeg =
        JpegCodec::encode(*pixels, metadata.quality, ExifMetadata::app1Segment(fields));
    if (!jpeg) return jpeg.status();
    return saveJpegTo(folder, *jpeg, when);
}

}  // namespace

PhotoAlbum::PhotoAlbum(QString folder) : folder_(std::move(folder)) {}

// Every save posted is finished: a picture handed to the album is never dropped.
PhotoAlbum::~PhotoAlbum() { saves_.waitForIdle(); }

void PhotoAlbum::removeStaleTemporaryFiles() const { LockedTempFile::removeStale(folder_, kTempPrefix); }

QString PhotoAlbum::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QStringLiteral("/Plumeo");
}

Result<QString> PhotoAlbum::saveJpeg(const QByteArray& jpeg, const QDateTime& captureTime) const {
    return saveJpegTo(folder_, jpeg, captureTime);
}

Result<QString> PhotoAlbum::saveImage(const Image& picture, const Metadata& metadata) const {
    return saveImageTo(folder_, picture, metadata);
}

std::function<void()>& PhotoAlbum::beforeSaveHook() {
    static std::function<void()> hook;
    return hook;
}

void PhotoAlbum::setBeforeSaveForTesting(std::function<void()> hook) { beforeSaveHook() = std::move(hook); }

void PhotoAlbum::save(const Image& picture, const Metadata& metadata, Done done) {
    const Status started =
        saves_.post(std::function<Result<QString>(const Worker::Context&)>(
                        [folder = folder_, picture, metadata](const Worker::Context&) -> Result<QString> {
                            if (const auto& hook = beforeSaveHook()) hook();
                            return saveImageTo(folder, picture, metadata);
                        }),
                    std::function<void(Result<QString>)>([done = std::move(done)](Result<QString> saved) {
                        // done may be empty; the outcome is then simply dropped.
                        if (done) done(saved);
                    }));
    // When the Worker cannot take the task, done runs here, inside save(), with the failure.
    if (!started && done) done(started.prefixed(QStringLiteral("cannot save the picture: ")));
}

int PhotoAlbum::savesInFlight() const { return saves_.pending(); }

bool PhotoAlbum::waitForSaves(std::chrono::milliseconds timeout) { return saves_.waitForIdle(timeout); }
