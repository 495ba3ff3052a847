/*
 * Gives the system version, or an override set beforehand, and a device identifier that stays
 * stable across runs: a salted SHA-1 of the machine id. When the system reports no machine id, a
 * random UUID kept in the application's local data folder takes its place, so the identifier holds
 * as long as that file does.
 */
#include "platform/Device.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUuid>

namespace {

// Keeps the identifier apart from any other hash of the same machine id.
constexpr char kSalt[] = "Plumeo device identifier v1:";

QByteArray fallbackMachineId() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    const QString path = dir + QStringLiteral("/device-id");
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly)) {
        const QByteArray id = existing.readAll().trimmed();
        // A file holding fewer than 16 bytes is not used and is replaced by a new UUID.
        if (id.size() >= 16) return id;
    }
    const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    QDir().mkpath(dir);
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        // QSaveFile replaces the file only on commit, so a partial id is never left; if writing
        // fails, the new id is still returned for this run.
        file.write(id + '\n');
        file.commit();
    }
    return id;
}

QString& versionOverride() {
    static QString version;
    return version;
}

}  // namespace

QString Device::systemVersion() {
    // A null override means none is set; an empty, non-null override is returned as it is.
    return versionOverride().isNull() ? QSysInfo::productVersion() : versionOverride();
}

void Device::setSystemVersionOverride(const QString& version) { versionOverride() = version; }

QString Device::identifierForMachineId(const QByteArray& machineId) {
    // Always 40 lowercase hex characters, from the 20-byte digest.
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray(kSalt) + machineId, QCryptographicHash::Sha1).toHex());
}

QString Device::uniqueIdentifier() {
    // Computed on the first call and cached for the rest of the process.
    static const QString id = [] {
        QByteArray machineId = QSysInfo::machineUniqueId().trimmed();
        if (machineId.isEmpty()) machineId = fallbackMachineId();
        return identifierForMachineId(machineId);
    }();
    return id;
}
