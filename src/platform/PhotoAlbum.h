// PhotoAlbum: the folder where finished pictures are kept (default: the user's Pictures folder,
// subfolder Plumeo). Every picture gets a new name from its capture time, "Plumeo_yyyyMMdd_HHmmss.jpg",
// with "_2", "_3", … when that name is taken; an existing file is never replaced, whichever threads or
// processes save into the folder at once. The bytes go to a hidden temporary file ".plumeo-*.tmp",
// locked while it is written (see LockedTempFile), synced, then moved into place, so the album never
// holds a partial picture. A temporary file left behind by a program that was killed is removed by the
// next save into the folder. Pictures get the permissions the user's umask gives to any new file.
//
// Thread: saveJpeg and saveImage run on the calling thread (any). save() encodes and writes on the
// album's Worker, one picture after another, and hands the outcome to `done` on the main thread (which
// must run its event loop); the picture is held until then. When no thread can be had, `done` is
// called at once, from inside save(), with the failure. save, savesInFlight, waitForSaves and the
// destructor belong to the thread that owns the album (the main thread when `done` is to be called).
//
// Ownership: the album owns its Worker. The destructor waits for every save posted to end, however
// long that takes (it never runs the event loop): so a program that must not block waits for
// savesInFlight() to reach 0 before it lets the album go. It drops every outcome not yet delivered:
// `done` is never called once the destructor has begun, so a `done` that refers to the album's owner
// cannot outlive it.
#pragma once

#include "platform/Image.h"
#include "platform/Status.h"
#include "platform/Worker.h"

#include <QDateTime>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class PhotoAlbum {
public:
    struct Metadata {
        QDateTime captureTime;  // default: now
        QString description;    // EXIF ImageDescription
        int quality = 90;       // JPEG quality 1..100
    };
    // The saved picture's path, or why there is none.
    using Done = std::function<void(const Result<QString>&)>;

    explicit PhotoAlbum(QString folder = defaultFolder());
    ~PhotoAlbum();
    PhotoAlbum(const PhotoAlbum&) = delete;
    PhotoAlbum& operator=(const PhotoAlbum&) = delete;

    static QString defaultFolder();
    // Removes the temporary files that a program killed while saving here left behind (those no
    // program is writing now). Programs call it as they start; every save does it too.
    void removeStaleTemporaryFiles() const;
    QString folder() const { return folder_; }

    // Saves encoded JPEG bytes as they are; returns the new picture's path.
    Result<QString> saveJpeg(const QByteArray& jpeg, const QDateTime& captureTime) const;
    // Encodes `picture` with EXIF (date, "Plumeo <version>", orientation 1, the description) and saves it.
    Result<QString> saveImage(const Image& picture, const Metadata& metadata) const;
    // saveImage on the album's Worker; `done` follows on the main thread.
    void save(const Image& picture, const Metadata& metadata, Done done);

    // Saves started and not yet ended (an ended save's `done` may still be on its way).
    int savesInFlight() const;
    // Blocks until no save is in flight or `timeout` has passed (milliseconds::max(): no limit); true
    // when none is left. Outcomes already handed over still reach `done` when the event loop runs.
    bool waitForSaves(std::chrono::milliseconds timeout);

    // Runs on every save thread before it encodes (tests hold a save in flight with it). Set it while
    // no save is in flight.
    static void setBeforeSaveForTesting(std::function<void()> hook);

private:
    static std::function<void()>& beforeSaveHook();
    QString folder_;
    Worker saves_{"plumeo-album"};
};
