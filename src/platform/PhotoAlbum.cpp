#include "platform/PhotoAlbum.h"

#include "PlumeoVersion.h"
#include "platform/ExifMetadata.h"
#include "platform/JpegCodec.h"
#include "platform/LockedTempFile.h"
#include "platform/MainThread.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

const QString kTempPrefix = QStringLiteral(".plumeo-");

Result<QString> saveJpegTo(const QString& folder, const QByteArray& jpeg, const QDateTime& captureTime) {
    if (!QDir().mkpath(folder))
        return Status::error(QStringLiteral("cannot create the album folder %1").arg(folder));
    LockedTempFile::removeStale(folder, kTempPrefix);
    Result<LockedTempFile> temp = LockedTempFile::create(folder, kTempPrefix);
    if (!temp) return temp.status().prefixed(QStringLiteral("cannot write in %1: ").arg(folder));
    if (Status written = temp->write(jpeg); !written)
        return written.prefixed(QStringLiteral("cannot write the picture: "));
    const QDir dir(folder);
    const QString stem = QStringLiteral("Plumeo_") + captureTime.toString(u"yyyyMMdd_HHmmss");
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

// What the album shares with its save threads and with the outcomes on their way to the main thread.
struct PhotoAlbum::Saves {
    std::mutex mutex;
    std::condition_variable changed;
    int inFlight = 0;                    // guarded by mutex
    bool closed = false;                 // guarded by mutex: the album is going, drop undelivered outcomes
    std::vector<std::thread> threads;    // guarded by mutex: started, not yet joined
    std::vector<std::thread::id> ended;  // guarded by mutex: threads past their last use of this state

    // Takes the threads that have ended out of the list, to be joined outside the lock.
    std::vector<std::thread> takeEnded() {
        std::vector<std::thread> out;
        for (auto it = threads.begin(); it != threads.end();) {
            if (std::find(ended.begin(), ended.end(), it->get_id()) != ended.end()) {
                out.push_back(std::move(*it));
                it = threads.erase(it);
            } else {
                ++it;
            }
        }
        ended.clear();
        return out;
    }
};

PhotoAlbum::PhotoAlbum(QString folder) : folder_(std::move(folder)), saves_(std::make_shared<Saves>()) {}

PhotoAlbum::~PhotoAlbum() {
    {
        std::lock_guard lock(saves_->mutex);
        saves_->closed = true;
    }
    waitForSaves(std::chrono::milliseconds::max());
}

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
    // The outcome goes to `done` unless the album has begun to go in the meantime. The check and the
    // call happen on the main thread, as does the destructor, so they cannot interleave.
    auto deliver = [saves = saves_](Done done, Result<QString> result) {
        MainThread::perform(
            [saves, done = std::move(done), result = std::move(result)] {
                {
                    std::lock_guard lock(saves->mutex);
                    if (saves->closed) return;
                }
                if (done) done(result);
            },
            MainThread::NoWait);
    };
    // Held apart from the thread's function, so that it is still here when no thread can be started.
    auto pending = std::make_shared<Done>(std::move(done));
    std::vector<std::thread> ended;
    {
        std::lock_guard lock(saves_->mutex);
        ended = saves_->takeEnded();
        ++saves_->inFlight;
        try {
            saves_->threads.emplace_back(
                [saves = saves_, folder = folder_, picture, metadata, deliver, pending] {
                    if (const auto& hook = beforeSaveHook()) hook();
                    deliver(std::move(*pending), saveImageTo(folder, picture, metadata));
                    std::lock_guard lock(saves->mutex);
                    --saves->inFlight;
                    saves->ended.push_back(std::this_thread::get_id());
                    saves->changed.notify_all();
                });
        } catch (const std::system_error& e) {
            --saves_->inFlight;
            deliver(std::move(*pending),
                    Status::error(QStringLiteral("cannot start a thread to save the picture: %1")
                                      .arg(QString::fromLocal8Bit(e.what()))));
        }
    }
    for (std::thread& t : ended) t.join();
}

int PhotoAlbum::savesInFlight() const {
    std::lock_guard lock(saves_->mutex);
    return saves_->inFlight;
}

bool PhotoAlbum::waitForSaves(std::chrono::milliseconds timeout) {
    std::vector<std::thread> threads;
    {
        std::unique_lock lock(saves_->mutex);
        const auto idle = [this] { return saves_->inFlight == 0; };
        if (timeout == std::chrono::milliseconds::max())
            saves_->changed.wait(lock, idle);
        else if (!saves_->changed.wait_for(lock, timeout, idle))
            return false;
        threads = std::move(saves_->threads);
        saves_->threads.clear();
        saves_->ended.clear();
    }
    // Each has ended its save; joining only waits for it to return.
    for (std::thread& t : threads) t.join();
    return true;
}
