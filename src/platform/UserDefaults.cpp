#include "platform/UserDefaults.h"

#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <mutex>

namespace {
std::unique_ptr<UserDefaults>& standardSlot() {
    static std::unique_ptr<UserDefaults> slot = std::make_unique<UserDefaults>();
    return slot;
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

bool UserDefaults::load(QString* error) {
    std::unique_lock lock(mutex_);
    values_.clear();
    keepAside_ = false;
    if (path_.isEmpty() || !QFileInfo::exists(path_)) return true;
    QString why;
    auto root = PropertyList::readFile(path_, &why);
    if (root && root->typeId() != QMetaType::QVariantMap) {
        root.reset();
        why = QStringLiteral("the top level is not a dictionary");
    }
    if (!root) {
        keepAside_ = true;
        if (error) *error = why;
        return false;
    }
    values_ = root->toMap();
    return true;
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
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? qint64(d) : 0;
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

bool UserDefaults::synchronize(QString* error) {
    std::unique_lock lock(mutex_);
    if (path_.isEmpty()) return true;
    const QByteArray xml = PropertyList::toXml(values_);
    if (xml.isEmpty()) {
        if (error) *error = QStringLiteral("a value cannot be stored in a property list");
        return false;
    }
    QDir().mkpath(QFileInfo(path_).absolutePath());
    if (keepAside_) {
        // A fresh name each time: an earlier unreadable file kept aside is never replaced.
        QString aside = path_ + QStringLiteral(".unreadable");
        for (int n = 2; QFileInfo::exists(aside) && n < 1000; ++n)
            aside = path_ + QStringLiteral(".unreadable-%1").arg(n);
        if (!QFileInfo::exists(path_)) {
            // Gone in the meantime: nothing left to keep.
        } else if (QFileInfo::exists(aside) || !QFile::copy(path_, aside)) {
            if (error) *error = QStringLiteral("cannot keep the unreadable settings file aside");
            return false;
        }
        keepAside_ = false;
    }
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size() || !file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}
