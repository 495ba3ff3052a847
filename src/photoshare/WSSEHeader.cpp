/*
 * Builds the X-WSSE header value from a user, a password and a time. createdText formats the time,
 * and two SHA-1 passes derive first the nonce text and then the password digest from it.
 */
#include "photoshare/WSSEHeader.h"

#include "photoshare/Base64Encoder.h"
#include "photoshare/SecureHash.h"

QString WSSEHeader::createdText(const QDateTime& now) {
    const QDateTime local = now.toLocalTime();
    // Example: at UTC+5:30 the offset is 19800 seconds, or 330 minutes, which formats as "+0530".
    // At UTC−3:30 the result is "-0330".
    const int offset = local.offsetFromUtc();  // seconds east of UTC
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString WSSEHeader::HTTPHeaderForUser(const QString& user, const QString& password) {
    return HTTPHeaderForUser(user, password, QDateTime::currentDateTime());
}

QString WSSEHeader::HTTPHeaderForUser(const QString& user, const QString& password, const QDateTime& now) {
    const QString created = createdText(now);
    // The nonce depends only on Created, so calls within the same second and zone give the same
    // Nonce.
    const QString nonce =
        SecureHash::hash()->input(created + QStringLiteral(" and a few more words")).result64();
    // The digest covers the nonce text before its second Base64 step.
    const QString digest = SecureHash::hash()->input(nonce + created + password).result64();
    const QString encodedNonce = Base64Encoder::encodeString(nonce);
    return QStringLiteral(
               "UsernameToken Username=\"%1\", PasswordDigest=\"%2\", Created=\"%3\", Nonce=\"%4\"")
        .arg(user, digest, created, encodedNonce);
}
