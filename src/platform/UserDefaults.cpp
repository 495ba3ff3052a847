#include "platform/UserDefaults.h"

#include "platform/LockedTempFile.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace {
std::unique_ptr<UserDefaults>& standardSlot() {
    static std::unique_ptr<UserDefaults> slot = std::make_unique<UserDefaults>();
    return slot;
}

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// An exclusive flock on a lock file, held for the object's life. The lock file stays: removing it
// would let two writers lock two different files of the same name.
class FileLock {
public:
    static Result<std::unique_ptr<FileLock>> take(const QString& path) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) return Status::error(errnoText());
        int r;
        do r = ::flock(fd, LOCK_EX);
        while (r != 0 && errno == EINTR);
        if (r != 0) {
            const Status failed = Status::error(errnoText());
            ::close(fd);
            return failed;
        }
        return std::unique_ptr<FileLock>(new FileLock(fd));
    }
    ~FileLock() { ::close(fd_); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_;
};

// Closes a descriptor at the end of a scope.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// The file's status, or none when nothing has that name; an error when it cannot be looked up.
Result<std::optional<struct stat>> statusOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) return std::optional<struct stat>(st);
    if (errno == ENOENT) return std::optional<struct stat>();
    return Status::error(errnoText());
}

// The bytes of the settings file. Only a regular file is read: a pipe would block, and a write would
// replace any other kind with a file. Stops past the most a property list may take (PropertyList
// refuses that much as too large). Every failure to read is an error, never a shorter text.
Result<QByteArray> readBytes(const QString& path) {
    const Descriptor file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) return Status::error(errnoText());
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return Status::error(errnoText());
    if (S_ISDIR(st.st_mode)) return Status::error(QString::fromLocal8Bit(std::strerror(EISDIR)));
    if (!S_ISREG(st.st_mode)) return Status::error(QStringLiteral("not a regular file"));
    QByteArray bytes;
    bytes.reserve(qsizetype(std::min<off_t>(st.st_size, PropertyList::kMaxBytes)) + 1);
    char buffer[65536];
    while (bytes.size() <= PropertyList::kMaxBytes) {
        const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got > 0)
            bytes.append(buffer, qsizetype(got));
        else if (errno != EINTR)
            return Status::error(errnoText());
    }
    return bytes;
}

// What the bytes of a settings file hold; an error when they are damaged.
Result<PropertyList::Contents> parseSettings(const QByteArray& bytes) {
    Result<PropertyList::Contents> contents = PropertyList::parseSkippingBadValues(bytes);
    if (contents && contents->value.typeId() != QMetaType::QVariantMap)
        return Status::error(QStringLiteral("the top level is not a dictionary"));
    return contents;
}

// Keeps the bytes of a damaged settings file beside it, with its permissions, under a name no other
// file has: "<file>.unreadable", else "<file>.unreadable-N". An earlier one is never replaced.
Status keepAside(const QString& file, const QByteArray& bytes, mode_t mode, const QString& tempPrefix) {
    const QString context = QStringLiteral("cannot keep the unreadable settings file aside: ");
    Result<LockedTempFile> temp = LockedTempFile::create(QFileInfo(file).absolutePath(), tempPrefix);
    if (!temp) return temp.status().prefixed(context);
    if (Status s = temp->setPermissions(mode); !s) return s.prefixed(context);
    if (Status s = temp->write(bytes); !s) return s.prefixed(context);
    for (int n = 1; n < 1000; ++n) {
        const QString aside =
            file + (n == 1 ? QStringLiteral(".unreadable") : QStringLiteral(".unreadable-%1").arg(n));
        bool taken = false;
        const Status moved = temp->moveToNewName(aside, &taken);
        if (moved || !taken) return moved.prefixed(context);
    }
    return Status::error(context + QStringLiteral("every name is taken"));
}

// A number as a whole number: a fraction is cut off; nan, infinities and values beyond qint64 give none.
std::optional<qint64> wholeNumber(double d) {
    if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) return std::nullopt;
    return qint64(d);
}

// A value as a whole number: integers as they are, reals cut, texts that read as a number. None for
// anything else (booleans included).
std::optional<qint64> numberFromVariant(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
            return v.toLongLong();
        case QMetaType::ULongLong:
            if (v.toULongLong() > quint64(std::numeric_limits<qint64>::max())) return std::nullopt;
            return v.toLongLong();
        case QMetaType::Float:
        case QMetaType::Double:
            return wholeNumber(v.toDouble());
        case QMetaType::QString: {
            const QString text = v.toString().trimmed();
            bool ok = false;
            const qint64 n = text.toLongLong(&ok);
            if (ok) return n;
            const double d = text.toDouble(&ok);
            return ok ? wholeNumber(d) : std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace

UserDefaults::UserDefaults(QString path) : path_(std::move(path)) {}

UserDefaults& UserDefaults::standard() { return *standardSlot(); }

void UserDefaults::setStandard(std::unique_ptr<UserDefaults> defaults) {
    standardSlot() = std::move(defaults);
}

QString UserDefaults::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/Preferences.plist");
}

Status UserDefaults::load() {
    std::unique_lock lock(mutex_);
    values_.clear();
    changes_.clear();
    skipped_.clear();
    if (path_.isEmpty()) return Status::success();
    const Result<std::optional<struct stat>> existing = statusOf(path_);
    if (!existing) return existing.status();
    if (!*existing) return Status::success();
    const Result<QByteArray> bytes = readBytes(path_);
    if (!bytes) return bytes.status();
    Result<PropertyList::Contents> contents = parseSettings(*bytes);
    if (!contents) return contents.status();
    values_ = contents->value.toMap();
    skipped_ = std::move(contents->skipped);
    return Status::success();
}

QList<PropertyList::SkippedValue> UserDefaults::skippedValues() const {
    std::shared_lock lock(mutex_);
    return skipped_;
}

QVariant UserDefaults::objectForKey(const QString& key) const {
    std::shared_lock lock(mutex_);
    auto it = volatile_.constFind(key);
    if (it != volatile_.constEnd()) return *it;
    return values_.value(key);
}

bool UserDefaults::boolFromVariant(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Bool:
            return v.toBool();
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return v.toLongLong() != 0;
        case QMetaType::Float:
        case QMetaType::Double:
            return v.toDouble() != 0.0;
        case QMetaType::QString: {
            const QString s = v.toString();
            qsizetype i = 0;
            while (i < s.size() && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\n' || s[i] == u'\r')) ++i;
            if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
            while (i < s.size() && s[i] == u'0') ++i;
            if (i >= s.size()) return false;
            const QChar c = s[i];
            return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
        }
        default:
            return false;
    }
}

bool UserDefaults::boolForKey(const QString& key) const { return boolFromVariant(objectForKey(key)); }

qint64 UserDefaults::integerForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? 1 : 0;
    return numberFromVariant(v).value_or(0);
}

Result<qint64> UserDefaults::integerForKey(const QString& key, qint64 min, qint64 max,
                                           qint64 fallback) const {
    const QVariant v = objectForKey(key);
    if (!v.isValid()) return fallback;
    const std::optional<qint64> n = numberFromVariant(v);
    if (n && *n >= min && *n <= max) return *n;
    const QString shown = v.canConvert<QString>() && v.typeId() != QMetaType::QVariantList
                              ? v.toString().left(40)
                              : QString::fromLatin1(v.typeName());
    return Status::error(QStringLiteral("%1: '%2' is not a whole number from %3 to %4; using %5")
                             .arg(key, shown)
                             .arg(min)
                             .arg(max)
                             .arg(fallback));
}

QString UserDefaults::stringForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QString) return v.toString();
    if (v.canConvert<QString>() && v.typeId() != QMetaType::QVariantList &&
        v.typeId() != QMetaType::QVariantMap)
        return v.toString();
    return {};
}

void UserDefaults::setObject(const QVariant& value, const QString& key) {
    std::unique_lock lock(mutex_);
    if (value.isValid())
        values_.insert(key, value);
    else
        values_.remove(key);
    changes_.insert(key, value);
    skipped_.removeIf(
        [&key](const PropertyList::SkippedValue& s) { return s.path.value(0) == QVariant(key); });
}

void UserDefaults::removeObjectForKey(const QString& key) { setObject(QVariant(), key); }

void UserDefaults::setVolatileObject(const QVariant& value, const QString& key) {
    std::unique_lock lock(mutex_);
    if (value.isValid())
        volatile_.insert(key, value);
    else
        volatile_.remove(key);
}

QVariantMap UserDefaults::persistentValues() const {
    std::shared_lock lock(mutex_);
    return values_;
}

Status UserDefaults::synchronize() {
    std::unique_lock lock(mutex_);
    if (path_.isEmpty()) changes_.clear();
    if (changes_.isEmpty()) return Status::success();
    return writeChanges();
}

Status UserDefaults::writeChanges() {
    // A settings file reached through a symbolic link is written (and locked) where the link points,
    // so the link stays and writers using either name exclude each other.
    const QString resolved = QFileInfo(path_).canonicalFilePath();
    const QString file = resolved.isEmpty() ? path_ : resolved;
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder))
        return Status::error(QStringLiteral("cannot create the folder %1").arg(folder));
    const Result<std::unique_ptr<FileLock>> fileLock = FileLock::take(file + QStringLiteral(".lock"));
    if (!fileLock) return fileLock.status().prefixed(QStringLiteral("cannot lock %1.lock: ").arg(path_));
    const QString tempPrefix = QStringLiteral(".") + info.fileName() + QStringLiteral(".plumeo-");
    LockedTempFile::removeStale(folder, tempPrefix);

    // The file as it is now: other writers may have changed it since this object read it. One that
    // cannot be read stays as it is; one that is damaged is kept aside, and this object's changes
    // alone replace it.
    const Result<std::optional<struct stat>> existing = statusOf(file);
    if (!existing) return existing.status().prefixed(QStringLiteral("cannot read %1: ").arg(path_));
    QVariantMap merged;
    if (*existing) {
        const Result<QByteArray> bytes = readBytes(file);
        if (!bytes) return bytes.status().prefixed(QStringLiteral("cannot read %1: ").arg(path_));
        const Result<PropertyList::Contents> contents = parseSettings(*bytes);
        if (contents)
            merged = contents->value.toMap();
        else if (Status kept = keepAside(file, *bytes, (*existing)->st_mode & 07777, tempPrefix); !kept)
            return kept;
    }
    for (auto it = changes_.cbegin(); it != changes_.cend(); ++it) {
        if (it.value().isValid())
            merged.insert(it.key(), it.value());
        else
            merged.remove(it.key());
    }
    const QByteArray xml = PropertyList::toXml(merged);
    if (xml.isEmpty()) return Status::error(QStringLiteral("a value cannot be stored in a property list"));

    Result<LockedTempFile> temp = LockedTempFile::create(folder, tempPrefix);
    if (!temp) return temp.status().prefixed(QStringLiteral("cannot write in %1: ").arg(folder));
    const QString context = QStringLiteral("cannot write %1: ").arg(path_);
    // A rewritten file keeps the permissions its owner gave it.
    if (*existing) {
        if (Status kept = temp->setPermissions((*existing)->st_mode & 07777); !kept)
            return kept.prefixed(context);
    }
    if (Status s = temp->write(xml); !s) return s.prefixed(context);
    if (Status s = temp->replace(file); !s) return s.prefixed(context);
    values_ = merged;
    changes_.clear();
    return Status::success();
}
