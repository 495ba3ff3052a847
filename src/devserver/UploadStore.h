// UploadStore: the uploads folder. Each picture is a file named after its record's id (<id>.jpg);
// the records are rows of uploads.sqlite beside them (SQLite in WAL mode, synchronous=FULL). Ids
// come from AUTOINCREMENT, so no name is ever given twice, even after a crash.
//
// An upload counts once both its file and its row are committed: commit() syncs the picture, renames
// it into place (never over an existing file), syncs the folder, and commits the row, all in one
// transaction; a failure at any step leaves neither. open() tidies what a crash left behind:
// temporary files, picture files without a row (their ids are retired, never reused), rows without
// their file. In a folder without a database it removes nothing: it adopts the pictures an older
// server kept as <id>.jpg + <id>.json, and numbers new uploads past any other <id>.jpg. A lock file
// keeps a second server off the same folder.
//
// Threads: open() and the reading operations (count, page, find, all) on the thread that calls
// open() (the server's event-loop thread); they are quick, indexed reads. Commits run on the store's
// own writer thread: commitAsync(), from any thread, queues one and is called back on the writer
// thread. The destructor waits for queued commits.
//
// Failures are devserver::Status values: an I/O error for the folder, the files and the database;
// find() says NotFound for an id without an upload.
#pragma once

#include "devserver/Status.h"

#include <QDateTime>
#include <QList>
#include <QLockFile>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class UploadStore {
public:
    struct Record {
        qint64 id = 0;
        QString file;  // the picture's name in the folder
        QString application;
        QString device;  // the uploader's user name
        QString title;
        QString nickname;
        qint64 bytes = 0;
        int width = 0;
        int height = 0;
        QDateTime received;  // UTC
    };
    // Called on the writer thread: the record as stored (id and file set), or why it is not.
    using CommitDone = std::function<void(const devserver::Result<Record>& stored)>;

    static constexpr const char* kDatabaseName = "uploads.sqlite";
    // Prefixes of the temporary files kept in the folder; open() removes any it finds.
    static constexpr const char* kIncomingPrefix = ".incoming-";
    static constexpr const char* kPicturePrefix = ".picture-";

    explicit UploadStore(QString dir);
    ~UploadStore();
    UploadStore(const UploadStore&) = delete;
    UploadStore& operator=(const UploadStore&) = delete;

    // Creates the folder and the database as needed, takes the lock and tidies. Gives one line that
    // says what was found and removed.
    devserver::Result<QString> open();
    bool isOpen() const { return open_; }
    const QString& dir() const { return dir_; }
    QString path(const QString& file) const;
    // A path for a new temporary file with the given prefix (the caller creates it, e.g. with
    // QTemporaryFile).
    QString temporaryTemplate(const char* prefix) const;

    devserver::Result<qint64> count() const;
    // Newest first.
    devserver::Result<QList<Record>> page(qint64 offset, int limit) const;
    // NotFound when no upload has that id.
    devserver::Result<Record> find(qint64 id) const;
    devserver::Result<QList<Record>> all() const;  // oldest first; reads every row

    // From any thread: queues the commit of the picture at `picturePath` (a temporary file in the folder,
    // which the store takes over) with `record`'s fields; `done` follows on the writer thread.
    void commitAsync(const QString& picturePath, const Record& record, CommitDone done);
    // Blocks until every queued commit is done (and its `done` called).
    void waitForCommits();

private:
    devserver::Result<Record> commit(const QString& picturePath, Record record);
    devserver::Status createTable();
    devserver::Result<QString> tidy(bool fresh);
    void writerLoop();

    QString dir_;
    QString readConnection_;
    QString writeConnection_;
    std::unique_ptr<QLockFile> lock_;
    bool open_ = false;
    // The writer thread (started by the first commit) and its queue. The SQLite connection it uses
    // is opened and closed on it.
    std::mutex mutex_;
    std::condition_variable wake_;             // work queued, or stopping
    std::condition_variable idle_;             // the queue ran dry
    std::deque<std::function<void()>> queue_;  // guarded by mutex_
    bool busy_ = false;                        // guarded by mutex_
    bool stopping_ = false;                    // guarded by mutex_
    std::thread writer_;                       // started under mutex_
};
