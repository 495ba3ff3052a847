#include "devserver/UploadStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

using devserver::Result;
using devserver::Status;

std::atomic<int> nextConnection{1};

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// fsync of a file or folder by path.
Status syncPath(const QString& path, bool folder) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0 || ::fsync(fd) != 0) {
        const Status failed = Status::ioError(QStringLiteral("cannot sync %1: %2").arg(path, errnoText()));
        if (fd >= 0) ::close(fd);
        return failed;
    }
    ::close(fd);
    return {};
}

// Renames `from` to `to` unless `to` exists. False with errno set (EEXIST when it does).
bool renameNoReplace(const QString& from, const QString& to) {
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without RENAME_NOREPLACE: link() refuses an existing name as well.
    if (::link(a.constData(), b.constData()) != 0) return false;
    ::unlink(a.constData());
    return true;
}

Status exec(QSqlQuery& q, const QString& sql) {
    if (q.exec(sql)) return {};
    return Status::ioError(QStringLiteral("%1: %2").arg(sql.section(u' ', 0, 1), q.lastError().text()));
}

Status exec(QSqlQuery& q) {
    if (q.exec()) return {};
    return Status::ioError(q.lastError().text());
}

const char kColumns[] = "id, file, application, device, title, nickname, bytes, width, height, received";

UploadStore::Record recordOf(const QSqlQuery& q) {
    UploadStore::Record r;
    r.id = q.value(0).toLongLong();
    r.file = q.value(1).toString();
    r.application = q.value(2).toString();
    r.device = q.value(3).toString();
    if (!q.value(4).isNull()) r.title = q.value(4).toString();
    if (!q.value(5).isNull()) r.nickname = q.value(5).toString();
    r.bytes = q.value(6).toLongLong();
    r.width = q.value(7).toInt();
    r.height = q.value(8).toInt();
    r.received = QDateTime::fromString(q.value(9).toString(), Qt::ISODateWithMs);
    return r;
}

// Every row the query gives, as records.
Result<QList<UploadStore::Record>> recordsOf(QSqlQuery& q) {
    if (Status s = exec(q); !s) return s;
    QList<UploadStore::Record> records;
    while (q.next()) records.append(recordOf(q));
    return records;
}

QVariant textOrNull(const QString& text) { return text.isNull() ? QVariant() : QVariant(text); }

// Opens a connection to the database under `name` on the calling thread.
Status openConnection(const QString& name, const QString& file) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(file);
    if (!db.open())
        return Status::ioError(QStringLiteral("cannot open %1: %2").arg(file, db.lastError().text()));
    QSqlQuery q(db);
    if (Status s = exec(q, QStringLiteral("PRAGMA busy_timeout = 10000")); !s) return s;
    return exec(q, QStringLiteral("PRAGMA synchronous = FULL"));
}

// What a crash, or an older server, left in the folder (see UploadStore::tidy).
struct Leftovers {
    int temporaries = 0;          // temporary files, removed
    QList<qint64> missing;        // rows whose picture is gone
    QStringList unrecorded;       // numbered pictures (<id>.jpg) without a row
    QList<qint64> unrecordedIds;  // their ids
    qint64 highest = 0;           // the highest of those ids, 0 when there are none
    int adopted = 0;              // pictures of an older server taken in with their records
    int removed = 0;              // pictures without a row, removed
};

int removeTemporaries(const QDir& dir) {
    int removed = 0;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if ((name.startsWith(QLatin1String(UploadStore::kIncomingPrefix)) ||
             name.startsWith(QLatin1String(UploadStore::kPicturePrefix))) &&
            QFile::remove(dir.filePath(name)))
            ++removed;
    }
    return removed;
}

// The rows without their picture and the numbered pictures without a row.
Result<Leftovers> findLeftovers(QSqlQuery& q, const QDir& dir) {
    if (Status s = exec(q, QStringLiteral("SELECT id, file FROM uploads")); !s) return s;
    Leftovers found;
    QSet<QString> recorded;
    while (q.next()) {
        const QString file = q.value(1).toString();
        recorded.insert(file);
        if (!QFileInfo::exists(dir.filePath(file))) found.missing.append(q.value(0).toLongLong());
    }
    q.finish();
    static const QRegularExpression pictureName(QStringLiteral("^([1-9][0-9]{0,17})\\.jpg$"));
    for (const QString& name : dir.entryList({QStringLiteral("*.jpg")}, QDir::Files)) {
        const QRegularExpressionMatch m = pictureName.match(name);
        if (!m.hasMatch() || recorded.contains(name)) continue;
        found.unrecorded.append(name);
        found.unrecordedIds.append(m.captured(1).toLongLong());
        found.highest = std::max(found.highest, found.unrecordedIds.back());
    }
    return found;
}

// Takes in picture `name` (id `id`) with the record an older server kept beside it as <id>.json;
// false when there is no such record.
Result<bool> adopt(QSqlQuery& q, const QDir& dir, const QString& name, qint64 id) {
    QFile json(dir.filePath(QString::number(id) + QStringLiteral(".json")));
    const QJsonObject o = json.open(QIODevice::ReadOnly)
                              ? QJsonDocument::fromJson(json.read(64 * 1024)).object()
                              : QJsonObject();
    if (o.isEmpty()) return false;
    q.prepare(QStringLiteral("INSERT INTO uploads (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(kColumns));
    q.addBindValue(id);
    q.addBindValue(name);
    q.addBindValue(o.value(QStringLiteral("application")).toString());
    q.addBindValue(o.value(QStringLiteral("username")).toString());
    q.addBindValue(textOrNull(o.value(QStringLiteral("title")).toString()));
    q.addBindValue(textOrNull(o.value(QStringLiteral("nickname")).toString()));
    q.addBindValue(QFileInfo(dir.filePath(name)).size());
    q.addBindValue(o.value(QStringLiteral("width")).toInt());
    q.addBindValue(o.value(QStringLiteral("height")).toInt());
    q.addBindValue(o.value(QStringLiteral("received")).toString());
    if (Status s = exec(q); !s) return s;
    return true;
}

// An unrecorded picture's id may have been handed out (renamed into place, then the commit did not
// happen): moves the id sequence past `highest` so that no upload gets that name.
Status retireIdsUpTo(QSqlQuery& q, qint64 highest) {
    q.prepare(QStringLiteral("UPDATE sqlite_sequence SET seq = MAX(seq, ?) WHERE name = 'uploads'"));
    q.addBindValue(highest);
    if (Status s = exec(q); !s) return s;
    if (q.numRowsAffected() > 0) return {};
    q.prepare(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES ('uploads', ?)"));
    q.addBindValue(highest);
    return exec(q);
}

// In one transaction: drops the rows without their picture, adopts an older server's pictures
// (only in a folder the database is new to) and retires the ids of unrecorded pictures. Gives the
// number of pictures adopted.
Result<int> repairRows(QSqlDatabase db, const QDir& dir, bool fresh, const Leftovers& found) {
    if (found.missing.isEmpty() && found.highest == 0) return 0;
    QSqlQuery q(db);
    if (Status s = exec(q, QStringLiteral("BEGIN IMMEDIATE")); !s) return s;
    Status status;
    int adopted = 0;
    for (qsizetype i = 0; status && i < found.missing.size(); ++i) {
        q.prepare(QStringLiteral("DELETE FROM uploads WHERE id = ?"));
        q.addBindValue(found.missing[i]);
        status = exec(q);
    }
    for (qsizetype i = 0; status && fresh && i < found.unrecorded.size(); ++i) {
        const Result<bool> taken = adopt(q, dir, found.unrecorded[i], found.unrecordedIds[i]);
        if (taken) adopted += *taken;
        status = taken.isOk() ? Status() : taken.status();
    }
    if (status && found.highest > 0) status = retireIdsUpTo(q, found.highest);
    if (status) status = exec(q, QStringLiteral("COMMIT"));
    if (!status) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return status;
    }
    return adopted;
}

QString summaryOf(const Leftovers& found, bool fresh, const Result<qint64>& count, const QString& dir) {
    QString summary = QStringLiteral("%1 uploads in %2").arg(count ? *count : -1).arg(dir);
    if (found.temporaries + found.removed + found.missing.size() > 0)
        summary += QStringLiteral(
                       "; removed %1 temporary files, %2 pictures without a record and %3 records without a "
                       "picture")
                       .arg(found.temporaries)
                       .arg(found.removed)
                       .arg(found.missing.size());
    if (fresh && !found.unrecorded.isEmpty())
        summary += QStringLiteral("; adopted %1 earlier uploads, left %2 other numbered pictures alone")
                       .arg(found.adopted)
                       .arg(found.unrecorded.size() - found.adopted);
    return summary;
}

}  // namespace

UploadStore::UploadStore(QString dir) : dir_(std::move(dir)) {
    const int n = nextConnection++;
    readConnection_ = QStringLiteral("uploads-read-%1").arg(n);
    writeConnection_ = QStringLiteral("uploads-write-%1").arg(n);
}

UploadStore::~UploadStore() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (writer_.joinable()) writer_.join();  // after the queue runs dry
    if (QSqlDatabase::contains(readConnection_)) {
        QSqlDatabase::database(readConnection_, false).close();
        QSqlDatabase::removeDatabase(readConnection_);
    }
}

void UploadStore::writerLoop() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) break;  // stopping, and nothing left to do
            task = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
        }
        task();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            busy_ = false;
        }
        idle_.notify_all();
    }
    if (QSqlDatabase::contains(writeConnection_)) {
        QSqlDatabase::database(writeConnection_, false).close();
        QSqlDatabase::removeDatabase(writeConnection_);
    }
}

void UploadStore::waitForCommits() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

QString UploadStore::path(const QString& file) const { return QDir(dir_).filePath(file); }

QString UploadStore::temporaryTemplate(const char* prefix) const {
    return path(QLatin1String(prefix) + QStringLiteral("XXXXXX"));
}

Result<QString> UploadStore::open() {
    if (open_) return QStringLiteral("%1 is open").arg(dir_);
    if (!QDir().mkpath(dir_)) return Status::ioError(QStringLiteral("cannot make the folder %1").arg(dir_));
    lock_ = std::make_unique<QLockFile>(path(QStringLiteral("uploads.lock")));
    lock_->setStaleLockTime(0);  // held for the server's life; a dead holder is still noticed
    if (!lock_->tryLock(0)) {
        qint64 pid = 0;
        QString host, app;
        lock_->getLockInfo(&pid, &host, &app);
        const Status failed = Status::ioError(
            lock_->error() == QLockFile::LockFailedError
                ? QStringLiteral("%1 is in use by another server (process %2)").arg(dir_).arg(pid)
                : QStringLiteral("cannot lock %1").arg(dir_));
        lock_.reset();
        return failed;
    }
    const bool fresh = !QFileInfo::exists(path(QLatin1String(kDatabaseName)));
    if (Status s = openConnection(readConnection_, path(QLatin1String(kDatabaseName))); !s) return s;
    if (Status s = createTable(); !s) return s;
    Result<QString> summary = tidy(fresh);
    open_ = summary.isOk();
    return summary;
}

Status UploadStore::createTable() {
    QSqlQuery q(QSqlDatabase::database(readConnection_, false));
    if (Status s = exec(q, QStringLiteral("PRAGMA journal_mode = WAL")); !s) return s;
    if (!q.next() || q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return Status::ioError(QStringLiteral("%1 cannot use write-ahead logging").arg(kDatabaseName));
    return exec(q,
                QStringLiteral("CREATE TABLE IF NOT EXISTS uploads ("
                               "id INTEGER PRIMARY KEY AUTOINCREMENT, file TEXT NOT NULL UNIQUE, "
                               "application TEXT NOT NULL, device TEXT NOT NULL, title TEXT, nickname TEXT, "
                               "bytes INTEGER NOT NULL, width INTEGER NOT NULL, height INTEGER NOT NULL, "
                               "received TEXT NOT NULL)"));
}

// After a crash: temporary files go; a picture without its row goes and its id is retired; a row
// without its picture goes. In a folder the database is new to, numbered pictures are never removed:
// those that an older server left with a .json record beside them are adopted, the others are left
// alone, and no id is given that would name one of them.
Result<QString> UploadStore::tidy(bool fresh) {
    const QDir dir(dir_);
    QSqlDatabase db = QSqlDatabase::database(readConnection_, false);
    const int temporaries = removeTemporaries(dir);
    QSqlQuery q(db);
    Result<Leftovers> found = findLeftovers(q, dir);
    if (!found) return found.status();
    found->temporaries = temporaries;
    const Result<int> adopted = repairRows(db, dir, fresh, *found);
    if (!adopted) return adopted.status();
    found->adopted = *adopted;
    for (const QString& name : found->unrecorded)
        found->removed += !fresh && QFile::remove(dir.filePath(name));
    return summaryOf(*found, fresh, count(), dir_);
}

Result<qint64> UploadStore::count() const {
    QSqlQuery q(QSqlDatabase::database(readConnection_, false));
    if (Status s = exec(q, QStringLiteral("SELECT COUNT(*) FROM uploads")); !s) return s;
    if (!q.next()) return Status::ioError(QStringLiteral("SELECT COUNT: no row"));
    return q.value(0).toLongLong();
}

Result<QList<UploadStore::Record>> UploadStore::page(qint64 offset, int limit) const {
    QSqlQuery q(QSqlDatabase::database(readConnection_, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM uploads ORDER BY id DESC LIMIT ? OFFSET ?").arg(kColumns));
    q.addBindValue(limit);
    q.addBindValue(offset);
    return recordsOf(q);
}

Result<UploadStore::Record> UploadStore::find(qint64 id) const {
    QSqlQuery q(QSqlDatabase::database(readConnection_, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM uploads WHERE id = ?").arg(kColumns));
    q.addBindValue(id);
    if (Status s = exec(q); !s) return s;
    if (!q.next()) return Status::notFound(QStringLiteral("no upload %1").arg(id));
    return recordOf(q);
}

Result<QList<UploadStore::Record>> UploadStore::all() const {
    QSqlQuery q(QSqlDatabase::database(readConnection_, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM uploads ORDER BY id").arg(kColumns));
    return recordsOf(q);
}

void UploadStore::commitAsync(const QString& picturePath, const Record& record, CommitDone done) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back([this, picturePath, record, done = std::move(done)] {
            const Result<Record> stored = commit(picturePath, record);
            if (!stored) QFile::remove(picturePath);
            done(stored);
        });
        if (!writer_.joinable()) writer_ = std::thread([this] { writerLoop(); });
    }
    wake_.notify_one();
}

Result<UploadStore::Record> UploadStore::commit(const QString& picturePath, Record record) {
    if (!open_) return Status::ioError(QStringLiteral("the store is not open"));
    if (!QSqlDatabase::contains(writeConnection_)) {
        if (Status s = openConnection(writeConnection_, path(QLatin1String(kDatabaseName))); !s) return s;
    }
    QSqlDatabase db = QSqlDatabase::database(writeConnection_, false);
    if (Status s = syncPath(picturePath, false); !s) return s;

    QSqlQuery q(db);
    if (Status s = exec(q, QStringLiteral("BEGIN IMMEDIATE")); !s) return s;
    auto rollBack = [&](const Status& why) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return why;
    };
    QString finalPath;
    // Ids are never reused; a stray file under the next id's name (put there by hand) is skipped.
    for (int attempt = 0;; ++attempt) {
        q.prepare(
            QStringLiteral("INSERT INTO uploads (file, application, device, title, nickname, bytes, width, "
                           "height, received) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        q.addBindValue(QFileInfo(picturePath).fileName());  // unique until the name is set below
        q.addBindValue(record.application);
        q.addBindValue(record.device);
        q.addBindValue(textOrNull(record.title));
        q.addBindValue(textOrNull(record.nickname));
        q.addBindValue(record.bytes);
        q.addBindValue(record.width);
        q.addBindValue(record.height);
        q.addBindValue(record.received.toUTC().toString(Qt::ISODateWithMs));
        if (Status s = exec(q); !s) return rollBack(s);
        record.id = q.lastInsertId().toLongLong();
        record.file = QStringLiteral("%1.jpg").arg(record.id);
        q.prepare(QStringLiteral("UPDATE uploads SET file = ? WHERE id = ?"));
        q.addBindValue(record.file);
        q.addBindValue(record.id);
        if (Status s = exec(q); !s) return rollBack(s);
        finalPath = path(record.file);
        if (renameNoReplace(picturePath, finalPath)) break;
        if (errno != EEXIST || attempt >= 1000)
            return rollBack(Status::ioError(
                QStringLiteral("cannot name the picture %1: %2").arg(record.file, errnoText())));
        q.prepare(QStringLiteral("DELETE FROM uploads WHERE id = ?"));
        q.addBindValue(record.id);
        if (Status s = exec(q); !s) return rollBack(s);
    }
    // The new name must be on disk before the row that points at it.
    Status committed = syncPath(dir_, true);
    if (committed) committed = exec(q, QStringLiteral("COMMIT"));
    if (!committed) {
        QFile::rename(finalPath, picturePath);  // back under its temporary name, for the caller to remove
        return rollBack(committed);
    }
    return record;
}
