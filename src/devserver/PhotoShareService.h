// PhotoShareService: the photo-share service's rules, apart from any socket.
//   POST /app/<id>/upload  an Atom 0.3 entry with a Base64 JPEG, authenticated by "X-WSSE"
//                          -> 201 with an Atom entry, or 400 / 401 / 404 / 405 / 411 / 413 / 500 / 503
//   GET  /[?page=N]        an HTML gallery, newest first, kPageSize uploads a page
//   GET  /photos/<id>.jpg  an uploaded picture, served from its file
//
// A request is decided in two steps. admit() looks at the head only: the path, the application, the
// method, the announced length against the body limit and the WSSE header, in that order, so that a
// request that will be refused is refused before a byte of its body is read; GET requests are
// answered there. An admitted upload's body is then kept in a temporary file in the store
// (createBodyFile) and handed to processUpload(), which reads the entry, decodes the picture and
// checks it (AtomEntryReader, JpegCheck) on one of the service's worker threads, and commits it to
// the UploadStore on the store's writer thread.
//
// The WSSE check follows the UsernameToken rule, written independently of the client: password =
// hex SHA-1 of Username + the application's key; PasswordDigest must equal Base64(SHA-1(decoded
// Nonce + Created + password)); Created must lie within kMaxClockSkew of now; a nonce is accepted
// once per user (remembered for twice the skew, at most kMaxNonces at once).
//
// Failures inside are devserver::Status values; each becomes its reply here (a refusal a 4xx, an
// I/O error a 5xx).
//
// Threads: create, use and destroy on one thread that runs a Qt event loop (the server's). Checks
// run on the service's worker threads (started with the first upload), commits on the store's
// writer thread; replies of processUpload() come back to the service's thread. Every hand-off goes
// through a std::mutex-guarded queue (Qt's event loop only carries the wake-up). The destructor
// waits for the checks and commits in flight.
#pragma once

#include "devserver/Status.h"
#include "devserver/UploadStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

class QFile;

class PhotoShareService {
public:
    static constexpr const char* kAtomNamespace = "http://purl.org/atom/ns#";
    static constexpr qint64 kDefaultMaxBody = 8 * 1024 * 1024;
    static constexpr int kDefaultWorkers = 2;
    static constexpr int kMaxClockSkew = 5 * 60;  // seconds
    static constexpr int kPageSize = 50;
    static constexpr int kMaxUserLength = 256;
    // Nonces remembered at once (each for twice the clock skew); beyond, uploads are refused (401).
    static constexpr qsizetype kMaxNonces = 100'000;

    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    struct RequestHead {
        QByteArray method;
        QByteArray path;   // without the query
        QByteArray query;  // after "?", if any
        Headers headers;
        QByteArray header(const QByteArray& name) const;  // the first of that name, any case
    };
    struct Reply {
        int status = 200;
        QByteArray contentType = "text/plain; charset=utf-8";
        QByteArray body;
        Headers headers;  // beyond Content-Type and Content-Length
        QString file;     // when set, the body is this file's content (fileSize bytes)
        qint64 fileSize = 0;
    };
    struct Admission {
        bool upload = false;  // false: `reply` is the answer
        Reply reply;
        QString application;
        QString device;
    };
    // For tests and tools: one upload as stored, with its picture's bytes.
    struct Upload {
        qint64 id = 0;
        QString application;
        QString username;
        QString title;
        QString nickname;
        QByteArray jpeg;
        int width = 0;
        int height = 0;
        QDateTime received;
    };
    using ReplyHandler = std::function<void(const Reply&)>;

    // `storeDir` empty: a temporary folder, removed with the service. The store is opened at once;
    // see isOpen() and openStatus().
    explicit PhotoShareService(QString storeDir = {}, qint64 maxBody = kDefaultMaxBody,
                               int workers = kDefaultWorkers);
    ~PhotoShareService();
    PhotoShareService(const PhotoShareService&) = delete;
    PhotoShareService& operator=(const PhotoShareService&) = delete;

    bool isOpen() const { return store_.isOpen(); }
    // Why the store did not open (success when it did).
    const devserver::Status& openStatus() const { return openStatus_; }
    const QString& openSummary() const { return openSummary_; }
    QString storeDir() const { return store_.dir(); }

    void addApplication(const QString& id, const QString& key) { apps_[id] = key; }
    qint64 maxBody() const { return maxBody_; }

    // `contentLength`: the announced body length, or -1 when the head announces none.
    Admission admit(const RequestHead& head, qint64 contentLength);
    // A new, open temporary file in the store for a body, or why none can be made.
    devserver::Result<std::unique_ptr<QFile>> createBodyFile() const;
    // Checks and stores an admitted upload whose body is the file at `bodyPath`, which this takes
    // over (and removes). `done` is called on this thread with the reply, unless `context` is
    // destroyed first; once `cancelled` is set, the upload is dropped rather than committed.
    void processUpload(const Admission& admission, const QString& bodyPath, QObject* context,
                       ReplyHandler done, std::shared_ptr<std::atomic_bool> cancelled);

    // The WSSE check, with `now` as the present: success when the header is good, else refused with
    // the reason. Remembers the nonce of a good header.
    devserver::Status checkWSSE(const QByteArray& header, const QString& key, const QDateTime& now);

    // Every stored upload with its picture, read from the store (for tests and tools; the server
    // never calls it).
    devserver::Result<QList<Upload>> uploads() const;

    static Reply text(int status, const QString& reason);

private:
    struct Job;
    class Mailbox;
    void work();
    void check(const std::shared_ptr<Job>& job);
    std::optional<Reply> checkAndCommit(const std::shared_ptr<Job>& job);  // a refusal, or nothing
    void deliver(const std::shared_ptr<Job>& job, const Reply& reply);
    void forgetOldNonces(const QDateTime& now);
    Reply gallery(const QByteArray& query) const;
    Reply photo(const QByteArray& path) const;

    std::unique_ptr<QTemporaryDir> temporaryStore_;  // when no folder was given
    UploadStore store_;
    devserver::Status openStatus_;
    QString openSummary_;
    qint64 maxBody_;
    QMap<QString, QString> apps_;
    QSet<QString> nonces_;                                  // user + nonce, as accepted lately
    std::deque<std::pair<QDateTime, QString>> nonceOrder_;  // the same, oldest first
    const int workerCount_;
    std::unique_ptr<Mailbox> mailbox_;  // lives on this thread: replies are posted to it

    std::mutex mutex_;
    std::condition_variable wake_;           // a job queued, or stopping
    std::deque<std::shared_ptr<Job>> jobs_;  // guarded by mutex_
    bool stopping_ = false;                  // guarded by mutex_
    std::vector<std::thread> workers_;       // this thread only
};
