/*
 * Applies the photo-share rules. admit() judges a request from its head alone; it answers GETs at
 * once and authenticates uploads through checkWSSE(), which also records nonces. processUpload()
 * queues a Job under mutex_ for worker threads, which are started on first use. Each worker runs
 * checkAndCommit(): it reads the entry into a temporary picture file, checks the file with
 * JpegCheck and hands it to UploadStore::commitAsync. Every reply made off the service's thread
 * goes through deliver() into the Mailbox. The Mailbox calls the job's handler on the service's
 * thread, but only while the job's context still exists.
 */
#include "devserver/PhotoShareService.h"

#include "devserver/AtomEntryReader.h"
#include "devserver/JpegCheck.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEvent>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QUrlQuery>
#include <cmath>

using devserver::Result;
using devserver::Status;

namespace {

QByteArray sha1(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1); }

// Created: "yyyy-MM-ddTHH:mm:ss" and a zone as +hhmm, -hhmm, +hh:mm or Z.
QDateTime parseCreated(const QString& text) {
    // Only these zone forms are accepted; anything else makes the caller report "Created is not a
    // time".
    static const QRegularExpression re(
        QStringLiteral(R"(^(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2})(?:Z|([+-])(\d{2}):?(\d{2}))$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return {};
    QDateTime t = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!t.isValid()) return {};
    int offset = 0;
    if (!m.captured(2).isEmpty()) {
        // "+05:30" gives (5 * 60 + 30) * 60 = 19800 seconds; "Z" leaves the offset at 0.
        offset = (m.captured(3).toInt() * 60 + m.captured(4).toInt()) * 60;
        if (m.captured(2) == QLatin1String("-")) offset = -offset;
    }
    // The wall-clock time is reinterpreted at the header's offset, not converted from local time.
    t.setOffsetFromUtc(offset);
    return t;
}

const QRegularExpression& uploadPath() {
    static const QRegularExpression re(QStringLiteral("^/app/(.+)/upload$"));
    return re;
}

PhotoShareService::Reply withHeader(PhotoShareService::Reply reply, const QByteArray& name,
                                    const QByteArray& value) {
    reply.headers.emplaceBack(name, value);
    return reply;
}

// The Allow header names the one method this path takes.
PhotoShareService::Reply wrongMethod(const QByteArray& allowed) {
    return withHeader(PhotoShareService::text(405, QStringLiteral("use %1 here").arg(QLatin1String(allowed))),
                      "Allow", allowed);
}

// Used for conditions the client can retry; Retry-After asks it to wait five seconds.
PhotoShareService::Reply busy(const QString& why) {
    return withHeader(PhotoShareService::text(503, why), "Retry-After", "5");
}

// The Location and the Atom link both point at the stored file's /photos/ path; the title and the
// application are HTML-escaped before they go into the XML.
PhotoShareService::Reply created(const UploadStore::Record& r) {
    PhotoShareService::Reply reply;
    reply.status = 201;
    reply.contentType = "application/atom+xml; charset=utf-8";
    const QString href = QStringLiteral("/photos/%1").arg(r.file);
    reply.headers.emplaceBack("Location", href.toUtf8());
    reply.body = QStringLiteral(
                     "<entry xmlns=\"%1\"><title>%2</title><id>tag:photoshare,%3:%4</id>"
                     "<link rel=\"alternate\" type=\"image/jpeg\" href=\"%5\"/></entry>")
                     .arg(QLatin1String(PhotoShareService::kAtomNamespace), r.title.toHtmlEscaped(),
                          r.application.toHtmlEscaped(), QString::number(r.id), href)
                     .toUtf8();
    return reply;
}

}  // namespace

// One upload on its way from the connection to the store. The context and the handler are touched
// only on the service's thread.
struct PhotoShareService::Job {
    QString application;
    QString device;
    QString bodyPath;
    // Becomes null when the connection's object is destroyed, so the Mailbox can skip the handler.
    QPointer<QObject> context;
    ReplyHandler done;
    // Shared with the caller; once it is set, checkAndCommit stores nothing.
    std::shared_ptr<std::atomic_bool> cancelled;
};

// Replies from the worker and writer threads to the service's thread: the reply itself goes through
// a std::mutex-guarded queue; the posted event only wakes this object up.
class PhotoShareService::Mailbox : public QObject {
public:
    // The lock is released before posting, so the service's thread never waits on a poster.
    void post(const std::shared_ptr<Job>& job, const Reply& reply) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.emplace_back(job, reply);
        }
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }

protected:
    // Drains the whole queue for each event, so one event can deliver several replies and a later
    // event may find the queue empty.
    void customEvent(QEvent*) override {
        for (;;) {
            std::pair<std::shared_ptr<Job>, Reply> item;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (queue_.empty()) return;
                item = std::move(queue_.front());
                queue_.pop_front();
            }
            // If the context has gone, the reply is dropped.
            if (item.first->context) item.first->done(item.second);
        }
    }

private:
    std::mutex mutex_;
    std::deque<std::pair<std::shared_ptr<Job>, Reply>> queue_;
};

// Returns the first header whose name matches in any case, or an empty array when none does.
QByteArray PhotoShareService::RequestHead::header(const QByteArray& name) const {
    for (const auto& [n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

// temporaryStore_ is declared before store_, so it exists when its path is used to build the
// store.
PhotoShareService::PhotoShareService(QString storeDir, qint64 maxBody, int workers)
    : temporaryStore_(storeDir.isEmpty() ? std::make_unique<QTemporaryDir>() : nullptr),
      store_(storeDir.isEmpty() ? temporaryStore_->path() : storeDir),
      maxBody_(maxBody),
      workerCount_(std::max(1, workers)),
      mailbox_(std::make_unique<Mailbox>()) {
    // The store is left unopened; admit() then answers uploads with 503.
    if (temporaryStore_ && !temporaryStore_->isValid()) {
        openStatus_ = Status::ioError(
            QStringLiteral("cannot make a temporary folder: %1").arg(temporaryStore_->errorString()));
        return;
    }
    const Result<QString> opened = store_.open();
    openStatus_ = opened.status();
    if (opened) openSummary_ = *opened;
}

PhotoShareService::~PhotoShareService() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock, so a worker cannot miss it between testing the predicate and
        // sleeping.
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();  // after the queue runs dry
    store_.waitForCommits();                             // the checks may have queued some
}

// A worker thread: checks jobs until the service stops and none is left.
void PhotoShareService::work() {
    // Ends only when stopping_ is set and the queue is empty, so queued jobs are still checked
    // during shutdown.
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs outside the lock, so other workers can take jobs meanwhile.
        check(job);
    }
}

PhotoShareService::Reply PhotoShareService::text(int status, const QString& reason) {
    Reply reply;
    reply.status = status;
    reply.body = reason.toUtf8() + '\n';
    return reply;
}

// The tests run in an order where cheap ones come first and the nonce is consumed last, so a
// request refused for its path, method or length never uses up its nonce.
PhotoShareService::Admission PhotoShareService::admit(const RequestHead& head, qint64 contentLength) {
    Admission a;
    const QString path = QString::fromUtf8(head.path);
    if (const QRegularExpressionMatch m = uploadPath().match(path); m.hasMatch()) {
        const QString application = m.captured(1);
        if (!apps_.contains(application))
            return a.reply = text(404, QStringLiteral("unknown application")), a;
        if (head.method != "POST") return a.reply = wrongMethod("POST"), a;
        // -1 means the head announced no length.
        if (contentLength < 0)
            return a.reply = text(411, QStringLiteral("send the entry with a Content-Length")), a;
        if (contentLength > maxBody_) return a.reply = text(413, QStringLiteral("the entry is too large")), a;
        if (!store_.isOpen()) return a.reply = busy(QStringLiteral("the store is not available")), a;
        const QByteArray wsse = head.header("X-WSSE");
        // Any failure of the header becomes 401 with a WSSE challenge.
        if (const Status why = checkWSSE(wsse, apps_.value(application), QDateTime::currentDateTimeUtc());
            !why)
            return a.reply = withHeader(text(401, why.message()), "WWW-Authenticate",
                                        "WSSE profile=\"UsernameToken\""),
                   a;
        static const QRegularExpression user(
            QStringLiteral(R"re(^UsernameToken Username="(.*)", PasswordDigest)re"));
        a.upload = true;
        a.application = application;
        // checkWSSE has already matched this header, so this pattern finds the same user name.
        a.device = user.match(QString::fromUtf8(wsse)).captured(1);
        return a;
    }
    if (head.path == "/" || head.path.startsWith("/photos/")) {
        if (head.method != "GET") return a.reply = wrongMethod("GET"), a;
        // "/" goes to the gallery; every /photos/ path goes to photo(), which checks the file name
        // itself.
        a.reply = head.path == "/" ? gallery(head.query) : photo(head.path);
        return a;
    }
    a.reply = text(404, QStringLiteral("not found"));
    return a;
}

Status PhotoShareService::checkWSSE(const QByteArray& header, const QString& key, const QDateTime& now) {
    static const QRegularExpression re(QString::fromLatin1(
        R"re(^UsernameToken Username="(.*)", PasswordDigest="([^"]*)", Created="([^"]*)", Nonce="([^"]*)"$)re"));
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(header));
    if (!m.hasMatch()) return Status::refused(QStringLiteral("missing or malformed X-WSSE header"));
    const QString user = m.captured(1), digest = m.captured(2), created = m.captured(3),
                  nonce64 = m.captured(4);
    // The digest is only checked after the user name passes the length limit.
    if (user.isEmpty() || user.size() > kMaxUserLength)
        return Status::refused(
            QStringLiteral("the user name is empty or longer than %1 characters").arg(kMaxUserLength));

    const auto nonce =
        QByteArray::fromBase64Encoding(nonce64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // An empty nonce counts as invalid, as does bad Base64.
    if (!nonce || nonce.decoded.isEmpty()) return Status::refused(QStringLiteral("the nonce is not Base64"));
    const QByteArray password = sha1((user + key).toUtf8()).toHex();
    const QByteArray expected = sha1(nonce.decoded + created.toUtf8() + password).toBase64();
    // The digest is checked before the time, so a bad key is reported even when Created is stale
    // as well.
    if (digest.toLatin1() != expected)
        return Status::refused(QStringLiteral("the password digest does not match"));

    const QDateTime when = parseCreated(created);
    if (!when.isValid()) return Status::refused(QStringLiteral("Created is not a time"));
    // The time may lie up to kMaxClockSkew seconds either way, so 300 seconds ahead or behind.
    if (std::abs(when.secsTo(now)) > kMaxClockSkew)
        return Status::refused(QStringLiteral("Created is too far from now"));

    // Old entries are dropped before the capacity test, so expired nonces never cause a refusal.
    forgetOldNonces(now);
    // The key pairs the user with the nonce as sent, so the same nonce under two users is two
    // entries.
    const QString seen = user + u'\n' + nonce64;
    if (nonces_.contains(seen)) return Status::refused(QStringLiteral("the nonce has been used before"));
    // When full, even a good header is refused, and nothing is recorded.
    if (nonces_.size() >= kMaxNonces)
        return Status::refused(QStringLiteral("too many uploads of late; try again later"));
    nonces_.insert(seen);
    // Recorded with the server's `now`, not with Created; the deque stays oldest first while `now`
    // does not go backwards.
    nonceOrder_.emplace_back(now, seen);
    return {};
}

// A nonce twice the clock skew old could not pass the time check again: it need not be remembered.
void PhotoShareService::forgetOldNonces(const QDateTime& now) {
    // Stops at the first entry that is at most 600 seconds old; later entries are newer still.
    while (!nonceOrder_.empty() && nonceOrder_.front().first.secsTo(now) > 2 * kMaxClockSkew) {
        nonces_.remove(nonceOrder_.front().second);
        nonceOrder_.pop_front();
    }
}

Result<std::unique_ptr<QFile>> PhotoShareService::createBodyFile() const {
    // The body file lives in the store's folder, under the prefix for incoming bodies.
    auto file = std::make_unique<QTemporaryFile>(store_.temporaryTemplate(UploadStore::kIncomingPrefix));
    if (!file->open()) return Status::ioError(file->errorString());
    file->setAutoRemove(false);  // the file outlives this object: processUpload() removes it
    return std::unique_ptr<QFile>(std::move(file));
}

void PhotoShareService::processUpload(const Admission& admission, const QString& bodyPath, QObject* context,
                                      ReplyHandler done, std::shared_ptr<std::atomic_bool> cancelled) {
    auto job = std::make_shared<Job>();
    job->application = admission.application;
    job->device = admission.device;
    job->bodyPath = bodyPath;
    job->context = context;
    job->done = std::move(done);
    // Without a caller's flag, a fresh one is made that is never set.
    job->cancelled = cancelled ? std::move(cancelled) : std::make_shared<std::atomic_bool>(false);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    // Workers are started here up to workerCount_, only when there is an upload; workers_ is
    // touched only on the service's thread.
    wake_.notify_one();
    while (int(workers_.size()) < workerCount_) workers_.emplace_back([this] { work(); });
}

// On a worker thread: read the entry, decode and check the picture, then queue the commit. A refusal
// is sent once the temporary files are gone.
void PhotoShareService::check(const std::shared_ptr<Job>& job) {
    if (const std::optional<Reply> refusal = checkAndCommit(job)) deliver(job, *refusal);
}

std::optional<PhotoShareService::Reply> PhotoShareService::checkAndCommit(const std::shared_ptr<Job>& job) {
    QFile body(job->bodyPath);
    // Removes the body file on every return, whether the upload was refused or went to the store.
    struct Remover {
        QFile& file;
        ~Remover() { file.remove(); }
    } removeBody{body};
    if (!body.open(QIODevice::ReadOnly))
        return busy(QStringLiteral("cannot read the entry back: %1").arg(body.errorString()));
    // Left with auto-removal on, so every refusal below deletes the partial picture.
    QTemporaryFile picture(store_.temporaryTemplate(UploadStore::kPicturePrefix));
    if (!picture.open())
        return busy(QStringLiteral("cannot make the picture's file: %1").arg(picture.errorString()));

    const Result<AtomEntryReader::Entry> read = AtomEntryReader::read(&body, &picture);
    if (!read) {
        // A refused entry is the client's fault (400); any other failure means writing the picture
        // went wrong (500).
        if (read.status().isRefused()) return text(400, read.error());
        return text(500, QStringLiteral("cannot keep the picture: %1").arg(read.error()));
    }
    const AtomEntryReader::Entry& entry = *read;
    // JpegCheck reopens the file by name, so everything written must reach the disk first.
    if (!picture.flush())
        return text(500, QStringLiteral("cannot keep the picture: %1").arg(picture.errorString()));
    // The body is deleted before the slower JPEG check, so it takes no disk space meanwhile.
    body.close();
    body.remove();

    const Result<JpegCheck::Picture> info = JpegCheck::checkFile(picture.fileName());
    if (!info) {
        if (info.status().isRefused())
            return text(400, QStringLiteral("raw_data is not a readable JPEG: %1").arg(info.error()));
        // A check that could not open the file is answered 503, not 400.
        return busy(info.error());
    }
    // Returning no reply leaves the picture to auto-removal.
    if (job->cancelled->load()) return std::nullopt;  // the client has gone: nothing is stored

    UploadStore::Record record;
    record.application = job->application;
    record.device = job->device;
    // A title that is present but null is stored as an empty string; a missing one leaves the
    // Record's default.
    if (entry.hasTitle) record.title = entry.title.isNull() ? QStringLiteral("") : entry.title;
    if (entry.hasNickname) record.nickname = entry.nickname.isNull() ? QStringLiteral("") : entry.nickname;
    record.bytes = entry.pictureBytes;
    record.width = info->width;
    record.height = info->height;
    record.received = QDateTime::currentDateTimeUtc();
    // Turned off before close, so the file outlives this QTemporaryFile for commitAsync.
    picture.setAutoRemove(false);  // the store takes it over
    const QString picturePath = picture.fileName();
    picture.close();
    // The callback holds the job, so the handler and context pointer live until the reply is
    // posted; the destructor's waitForCommits keeps `this` alive for it.
    store_.commitAsync(picturePath, record, [this, job](const Result<UploadStore::Record>& stored) {
        deliver(job, stored ? created(*stored)
                            : text(500, QStringLiteral("cannot store the upload: %1").arg(stored.error())));
    });
    // Success sends nothing here; the reply comes from the commit callback.
    return std::nullopt;
}

// From any thread: hands the reply to the job's handler on the service's thread.
void PhotoShareService::deliver(const std::shared_ptr<Job>& job, const Reply& reply) {
    mailbox_->post(job, reply);
}

PhotoShareService::Reply PhotoShareService::gallery(const QByteArray& query) const {
    // A missing or non-numeric page reads as 0 and is raised to 1 below.
    qint64 page = QUrlQuery(QString::fromUtf8(query)).queryItemValue(QStringLiteral("page")).toLongLong();
    // The cap keeps (page - 1) * kPageSize far inside 64 bits.
    page = std::max<qint64>(1, std::min<qint64>(page, qint64(1) << 40));
    const Result<qint64> count = store_.count();
    if (!count) return text(500, QStringLiteral("cannot read the uploads: %1").arg(count.error()));
    const Result<QList<UploadStore::Record>> read = store_.page((page - 1) * kPageSize, kPageSize);
    if (!read) return text(500, QStringLiteral("cannot read the uploads: %1").arg(read.error()));
    const qint64 total = *count;
    const QList<UploadStore::Record>& records = *read;
    // Rounds up: 120 uploads give (120 + 49) / 50 = 3 pages; an empty store still shows page 1 of
    // 1.
    const qint64 pages = std::max<qint64>(1, (total + kPageSize - 1) / kPageSize);

    QString html = QStringLiteral(
                       "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>PhotoShare</title>"
                       "<style>figure{display:inline-block;margin:8px;vertical-align:top}"
                       "img{max-width:240px;height:auto}</style></head><body><h1>PhotoShare</h1>"
                       "<p>%1 uploads; page %2 of %3.</p>")
                       .arg(total)
                       .arg(page)
                       .arg(pages);
    // A page past the end shows this message, yet still links back to newer pages.
    if (records.isEmpty()) html += QStringLiteral("<p>No uploads here.</p>");
    for (const UploadStore::Record& r : records) {
        html += QStringLiteral(
                    "<figure><a href=\"/photos/%1\"><img src=\"/photos/%1\" width=\"%2\" height=\"%3\" "
                    "loading=\"lazy\" alt=\"\"></a><figcaption>%4<br><small>%5 · %6 · %7 KB</small>"
                    "</figcaption></figure>")
                    .arg(r.file)
                    .arg(r.width)
                    .arg(r.height)
                    .arg(r.title.toHtmlEscaped(), r.application.toHtmlEscaped(),
                         r.received.toString(Qt::ISODate), QString::number((r.bytes + 1023) / 1024));
    }
    html += QStringLiteral("<p>");
    if (page > 1) html += QStringLiteral("<a href=\"/?page=%1\">newer</a> ").arg(page - 1);
    if (page < pages) html += QStringLiteral("<a href=\"/?page=%1\">older</a>").arg(page + 1);
    html += QStringLiteral("</p></body></html>");
    Reply reply;
    reply.contentType = "text/html; charset=utf-8";
    reply.body = html.toUtf8();
    return reply;
}

PhotoShareService::Reply PhotoShareService::photo(const QByteArray& path) const {
    // At most 18 digits with no leading zero, so the id always fits in a qint64.
    static const QRegularExpression re(QStringLiteral(R"(^/photos/([1-9][0-9]{0,17})\.jpg$)"));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(path));
    if (!m.hasMatch()) return text(404, QStringLiteral("no such photo"));
    const Result<UploadStore::Record> record = store_.find(m.captured(1).toLongLong());
    // An unknown id is a 404; any other store failure is a 500.
    if (!record && record.status().isNotFound()) return text(404, QStringLiteral("no such photo"));
    if (!record) return text(500, QStringLiteral("cannot read the uploads: %1").arg(record.error()));
    Reply reply;
    reply.contentType = "image/jpeg";
    // The reply carries only the path and size; the caller sends the file's contents.
    reply.file = store_.path(record->file);
    reply.fileSize = QFileInfo(reply.file).size();
    reply.headers.emplaceBack("Cache-Control", "max-age=31536000, immutable");  // a picture never changes
    return reply;
}

Result<QList<PhotoShareService::Upload>> PhotoShareService::uploads() const {
    const Result<QList<UploadStore::Record>> records = store_.all();
    if (!records) return records.status();
    QList<Upload> uploads;
    for (const UploadStore::Record& r : *records) {
        Upload u;
        u.id = r.id;
        u.application = r.application;
        // The stored device is the WSSE user name taken in admit().
        u.username = r.device;
        u.title = r.title;
        u.nickname = r.nickname;
        QFile file(store_.path(r.file));
        // The first unreadable picture fails the whole listing.
        if (!file.open(QIODevice::ReadOnly))
            return Status::ioError(QStringLiteral("cannot read %1: %2").arg(r.file, file.errorString()));
        u.jpeg = file.readAll();
        u.width = r.width;
        u.height = r.height;
        u.received = r.received;
        uploads.append(u);
    }
    return uploads;
}
