// PhotoAlbum: the folder where finished pictures are kept (default: the user's Pictures folder,
// subfolder Plumeo). Every picture gets a new name from its capture time, "Plumeo_yyyyMMdd_HHmmss.jpg",
// with "_2", "_3", … when that name is taken; an existing file is never replaced. The bytes go to a
// temporary file that is synced and then moved into place, so the album never holds a partial picture.
//
// Thread: saveJpeg runs on the calling thread (any). save() encodes and writes on a thread of its own and
// calls `done` on the main thread (which must run its event loop); the picture is held until then.
#pragma once

#include "platform/Image.h"

#include <QDateTime>
#include <QString>
#include <functional>

class PhotoAlbum {
public:
    struct Result {
        bool ok = false;
        QString path;   // when ok
        QString error;  // when not ok
    };
    struct Metadata {
        QDateTime captureTime;  // default: now
        QString description;    // EXIF ImageDescription
        int quality = 90;       // JPEG quality 1..100
    };

    explicit PhotoAlbum(QString folder = defaultFolder());
    static QString defaultFolder();
    QString folder() const { return folder_; }

    Result saveJpeg(const QByteArray& jpeg, const QDateTime& captureTime) const;
    // Encodes `picture` with EXIF (date, "Plumeo 3.05", orientation 1, the description) and saves it.
    Result saveImage(const Image& picture, const Metadata& metadata) const;
    void save(const Image& picture, const Metadata& metadata, std::function<void(const Result&)> done) const;

private:
    QString folder_;
};
