#include "photoshare/PSAuthentication.h"

#include "photoshare/DataOverHTTP.h"
#include "photoshare/SecureHash.h"
#include "photoshare/WSSEHeader.h"
#include "platform/Device.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"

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
    const QString password = passwordFor(Device::uniqueIdentifier(), key);
    const QString header = WSSEHeader::HTTPHeaderForUser(Device::uniqueIdentifier(), password);
    http->setValue(header, QStringLiteral("X-WSSE"));
}

QString PSAuthentication::urlAddonUpload(const QString& applicationID) {
    return apiBase() + QStringLiteral("/app/%1/upload").arg(applicationID);
}
