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

std::atomic<int> nextConnection{1};

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// fsync of a file or folder by path.
bool syncPath(const QString& path, bool folder, QString* error) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0 || ::fsync(fd) != 0) {
        *error = QStringLiteral("cannot sync %1: %2").arg(path, errnoText());
        if (fd >= 0) ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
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

bool exec(QSqlQuery& q, const QString& sql, QString* error) {
    if (q.exec(sql)) return true;
    *error = QStringLiteral("%1: %2").arg(sql.section(u' ', 0, 1), q.lastError().text());
    return false;
}

bool exec(QSqlQuery& q, QString* error) {
    if (q.exec()) return true;
    *error = q.lastError().text();
    return false;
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

QVariant textOrNull(const QString& text) { return text.isNull() ? QVariant() : QVariant(text); }

// Opens a connection to the database under `name` on the calling thread.
bool openConnection(const QString& name, const QString& file, QString* error) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(file);
    if (!db.open()) {
        *error = QStringLiteral("cannot open %1: %2").arg(file, db.lastError().text());
        return false;
    }
    QSqlQuery q(db);
    return exec(q, QStringLiteral("PRAGMA busy_timeout = 10000"), error) &&
           exec(q, QStringLiteral("PRAGMA synchronous = FULL"), error);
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

bool UploadStore::open(QString* error, QString* summary) {
    if (open_) return true;
    if (!QDir().mkpath(dir_)) {
        *error = QStringLiteral("cannot make the folder %1").arg(dir_);
        return false;
    }
    lock_ = std::make_unique<QLockFile>(path(QStringLiteral("uploads.lock")));
    lock_->setStaleLockTime(0);  // held for the server's life; a dead holder is still noticed
    if (!lock_->tryLock(0)) {
        qint64 pid = 0;
        QString host, app;
        lock_->getLockInfo(&pid, &host, &app);
        *error = lock_->error() == QLockFile::LockFailedError
                     ? QStringLiteral("%1 is in use by another server (process %2)").arg(dir_).arg(pid)
                     : QStringLiteral("cannot lock %1").arg(dir_);
        lock_.reset();
        return false;
    }
    const bool fresh = !QFileInfo::exists(path(QLatin1String(kDatabaseName)));
    if (!openConnection(readConnection_, path(QLatin1String(kDatabaseName)), error)) return false;
    QSqlQuery q(QSqlDatabase::database(readConnection_, false));
    if (!exec(q, QStringLiteral("PRAGMA journal_mode = WAL"), error)) return false;
    if (!q.next() || q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        *error = QStringLiteral("%1 cannot use write-ahead logging").arg(kDatabaseName);
        return false;
    }
    if (!exec(q,
              QStringLiteral("CREATE TABLE IF NOT EXISTS uploads ("
                             "id INTEGER PRIMARY KEY AUTOINCREMENT, file TEXT NOT NULL UNIQUE, "
                             "application TEXT NOT NULL, device TEXT NOT NULL, title TEXT, nickname TEXT, "
                             "bytes INTEGER NOT NULL, width INTEGER NOT NULL, height INTEGER NOT NULL, "
                             "received TEXT NOT NULL)"),
              error))
        return false;
    if (!tidy(fresh, error, summary)) return false;
    open_ = true;
    return true;
}

// After a crash: temporary files go; a picture without its row goes and its id is retired; a row
// without its picture goes. In a folder the database is new to, numbered pictures are never removed:
// those that an older server left with a .json record beside them are adopted, the others are left
// alone, and no id is given that would name one of them.
bool UploadStore::tidy(bool fresh, QString* error, QString* summary) {
    QDir dir(dir_);
    int temporaries = 0;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if ((name.startsWith(QLatin1String(kIncomingPrefix)) ||
             name.startsWith(QLatin1String(kPicturePrefix))) &&
            QFile::remove(dir.filePath(name)))
            ++temporaries;
    }

    QSqlDatabase db = QSqlDatabase::database(readConnection_, false);
    QSqlQuery q(db);
    if (!exec(q, QStringLiteral("SELECT id, file FROM uploads"), error)) return false;
    QSet<QString> recorded;
    QList<qint64> missing;
    while (q.next()) {
        const QString file = q.value(1).toString();
        recorded.insert(file);
        if (!QFileInfo::exists(dir.filePath(file))) missing.append(q.value(0).toLongLong());
    }
    q.finish();
    static const QRegularExpression pictureName(QStringLiteral("^([1-9][0-9]{0,17})\\.jpg$"));
    QStringList unrecorded;
    QList<qint64> unrecordedIds;
    qint64 highest = 0;
    for (const QString& name : dir.entryList({QStringLiteral("*.jpg")}, QDir::Files)) {
        const QRegularExpressionMatch m = pictureName.match(name);
        if (!m.hasMatch() || recorded.contains(name)) continue;
        unrecorded.append(name);
        unrecordedIds.append(m.captured(1).toLongLong());
        highest = std::max(highest, unrecordedIds.back());
    }

    int adopted = 0;
    if (!missing.isEmpty() || highest > 0) {
        if (!exec(q, QStringLiteral("BEGIN IMMEDIATE"), error)) return false;
        bool ok = true;
        for (const qint64 id : missing) {
            q.prepare(QStringLiteral("DELETE FROM uploads WHERE id = ?"));
            q.addBindValue(id);
            ok = ok && exec(q, error);
        }
        for (qsizetype i = 0; ok && fresh && i < unrecorded.size(); ++i) {
            QFile json(dir.filePath(QString::number(unrecordedIds[i]) + QStringLiteral(".json")));
            const QJsonObject o = json.open(QIODevice::ReadOnly)
                                      ? QJsonDocument::fromJson(json.read(64 * 1024)).object()
                                      : QJsonObject();
            if (o.isEmpty()) continue;
            q.prepare(QStringLiteral("INSERT INTO uploads (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                          .arg(kColumns));
            q.addBindValue(unrecordedIds[i]);
            q.addBindValue(unrecorded[i]);
            q.addBindValue(o.value(QStringLiteral("application")).toString());
            q.addBindValue(o.value(QStringLiteral("username")).toString());
            q.addBindValue(textOrNull(o.value(QStringLiteral("title")).toString()));
            q.addBindValue(textOrNull(o.value(QStringLiteral("nickname")).toString()));
            q.addBindValue(QFileInfo(dir.filePath(unrecorded[i])).size());
            q.addBindValue(o.value(QStringLiteral("width")).toInt());
            q.addBindValue(o.value(QStringLiteral("height")).toInt());
            q.addBindValue(o.value(QStringLiteral("received")).toString());
            ok = exec(q, error);
            ++adopted;
        }
        if (ok && highest > 0) {
            // An unrecorded picture's id may have been handed out (renamed into place, then the
            // commit did not happen): move the sequence past it so that no upload gets that name.
            q.prepare(QStringLiteral("UPDATE sqlite_sequence SET seq = MAX(seq, ?) WHERE name = 'uploads'"));
            q.addBindValue(highest);
            ok = exec(q, error);
            if (ok && q.numRowsAffected() == 0) {
                q.prepare(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES ('uploads', ?)"));
                q.addBindValue(highest);
                ok = exec(q, error);
            }
        }
        if (!ok || !exec(q, QStringLiteral("COMMIT"), error)) {
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            return false;
        }
    }
    int removed = 0;
    for (const QString& name : unrecorded) removed += !fresh && QFile::remove(dir.filePath(name));

    if (summary) {
        QString ignored;
        *summary = QStringLiteral("%1 uploads in %2").arg(count(&ignored)).arg(dir_);
        if (temporaries + removed + missing.size() > 0)
            *summary += QStringLiteral(
                            "; removed %1 temporary files, %2 pictures without a record and %3 "
                            "records without a picture")
                            .arg(temporaries)
                            .arg(removed)
                            .arg(missing.size());
        if (fresh && !unrecorded.isEmpty())
            *summary += QStringLiteral("; adopted %1 earlier uploads, left %2 other numbered pictures alone")
                            .arg(adopted)
                            .arg(unrecorded.size() - adopted);
    }
    return true;
}

qint64 UploadStore::count(QString* error) const {
    QSqlQuery q(QSqlDatabase::database(readConnection_, false));
    if (!exec(q, QStringLiteral("SELECT COUNT(*) FROM uploads"), error) || !q.next()) return -1;
    return q.value(0).toLongLong();
}

QList<UploadStore::Record> UploadStore::page(qint64 offset, int limit, QString* error) const {
    QSqlQuery q(QSqlDatabase::database(readConnection_, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM uploads ORDER BY id DESC LIMIT ? OFFSET ?").arg(kColumns));
    q.addBindValue(limit);
    q.addBindValue(offset);
    QList<Record> records;
    if (!exec(q, error)) return records;
    while (q.next()) records.append(recordOf(q));
    return records;
}

std::optional<UploadStore::Record> UploadStore::find(qint64 id) const {
    QSqlQuery q(QSqlDatabase::database(readConnection_, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM uploads WHERE id = ?").arg(kColumns));
    q.addBindValue(id);
    QString error;
    if (!exec(q, &error) || !q.next()) return std::nullopt;
    return recordOf(q);
}

QList<UploadStore::Record> UploadStore::all(QString* error) const {
    QSqlQuery q(QSqlDatabase::database(readConnection_, false));
    q.setForwardOnly(true);
    QList<Record> records;
    if (!exec(q, QStringLiteral("SELECT %1 FROM uploads ORDER BY id").arg(kColumns), error)) return records;
    while (q.next()) records.append(recordOf(q));
    return records;
}

void UploadStore::commitAsync(const QString& picturePath, const Record& record, CommitDone done) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back([this, picturePath, record, done = std::move(done)] {
            Record stored = record;
            QString error;
            const bool ok = commit(picturePath, &stored, &error);
            if (!ok) QFile::remove(picturePath);
            done(ok, stored, error);
        });
        if (!writer_.joinable()) writer_ = std::thread([this] { writerLoop(); });
    }
    wake_.notify_one();
}

bool UploadStore::commit(const QString& picturePath, Record* record, QString* error) {
    if (!open_) {
        *error = QStringLiteral("the store is not open");
        return false;
    }
    if (!QSqlDatabase::contains(writeConnection_) &&
        !openConnection(writeConnection_, path(QLatin1String(kDatabaseName)), error))
        return false;
    QSqlDatabase db = QSqlDatabase::database(writeConnection_, false);
    if (!syncPath(picturePath, false, error)) return false;

    QSqlQuery q(db);
    if (!exec(q, QStringLiteral("BEGIN IMMEDIATE"), error)) return false;
    auto rollBack = [&] { QSqlQuery(db).exec(QStringLiteral("ROLLBACK")); };
    QString finalPath;
    // Ids are never reused; a stray file under the next id's name (put there by hand) is skipped.
    for (int attempt = 0;; ++attempt) {
        q.prepare(
            QStringLiteral("INSERT INTO uploads (file, application, device, title, nickname, bytes, width, "
                           "height, received) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        q.addBindValue(QFileInfo(picturePath).fileName());  // unique until the name is set below
        q.addBindValue(record->application);
        q.addBindValue(record->device);
        q.addBindValue(textOrNull(record->title));
        q.addBindValue(textOrNull(record->nickname));
        q.addBindValue(record->bytes);
        q.addBindValue(record->width);
        q.addBindValue(record->height);
        q.addBindValue(record->received.toUTC().toString(Qt::ISODateWithMs));
        if (!exec(q, error)) return rollBack(), false;
        record->id = q.lastInsertId().toLongLong();
        record->file = QStringLiteral("%1.jpg").arg(record->id);
        q.prepare(QStringLiteral("UPDATE uploads SET file = ? WHERE id = ?"));
        q.addBindValue(record->file);
        q.addBindValue(record->id);
        if (!exec(q, error)) return rollBack(), false;
        finalPath = path(record->file);
        if (renameNoReplace(picturePath, finalPath)) break;
        if (errno != EEXIST || attempt >= 1000) {
            *error = QStringLiteral("cannot name the picture %1: %2").arg(record->file, errnoText());
            return rollBack(), false;
        }
        q.prepare(QStringLiteral("DELETE FROM uploads WHERE id = ?"));
        q.addBindValue(record->id);
        if (!exec(q, error)) return rollBack(), false;
    }
    // The new name must be on disk before the row that points at it.
    if (!syncPath(dir_, true, error) || !exec(q, QStringLiteral("COMMIT"), error)) {
        QFile::rename(finalPath, picturePath);  // back under its temporary name, for the caller to remove
        rollBack();
        return false;
    }
    return true;
}
