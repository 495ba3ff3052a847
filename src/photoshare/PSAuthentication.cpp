#include "photoshare/PSAuthentication.h"

#include "photoshare/DataOverHTTP.h"
#include "photoshare/SecureHash.h"
#include "photoshare/WSSEHeader.h"
#include "platform/Device.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <atomic>
#include <limits>

namespace {

// The second (since the epoch) of the last signature in this process.
std::atomic<qint64> lastSignedSecond{std::numeric_limits<qint64>::min()};

qint64 secondOf(qint64 ms) { return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000); }

}  // namespace

QString PSAuthentication::apiBase() {
    QString base = UserDefaults::standard().stringForKey(QString(SettingsKeys::kPhotoShareApiBase)).trimmed();
    if (base.isEmpty()) base = QString::fromLatin1(kDefaultAPIBase);
    while (base.endsWith(u'/')) base.chop(1);
    return base;
}

QString PSAuthentication::passwordFor(const QString& identifier, const QString& key) {
    return SecureHash::hash()->input(identifier + key).result16();
}

void PSAuthentication::authenticateHTTP(DataOverHTTP* http, const QString& key) {
    // One reading of the clock for Created and for the second noted, so that the two agree.
    const QDateTime now = QDateTime::currentDateTime();
    const QString password = passwordFor(Device::uniqueIdentifier(), key);
    const QString header = WSSEHeader::HTTPHeaderForUser(Device::uniqueIdentifier(), password, now);
    lastSignedSecond = secondOf(now.toMSecsSinceEpoch());
    http->setValue(header, QStringLiteral("X-WSSE"));
}

QString PSAuthentication::urlAddonUpload(const QString& applicationID) {
    return apiBase() + QStringLiteral("/app/%1/upload").arg(applicationID);
}

qint64 PSAuthentication::msUntilFreshSecond() {
    return msUntilFreshSecond(QDateTime::currentMSecsSinceEpoch(), lastSignedSecond);
}

qint64 PSAuthentication::msUntilFreshSecond(qint64 nowMs, qint64 lastSecond) {
    if (secondOf(nowMs) != lastSecond) return 0;
    return (lastSecond + 1) * 1000 - nowMs;
}
