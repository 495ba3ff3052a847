// The "X-WSSE" header checked by a verifier written from the UsernameToken rule alone (Qt's SHA-1
// and Base64) and against answers worked out outside this code (WSSEKnownAnswers.h), the
// photo-share credentials and addresses, one request per WSSE second, and the device identifier.
#include "WSSEKnownAnswers.h"
#include "photoshare/DataOverHTTP.h"
#include "photoshare/PSAuthentication.h"
#include "photoshare/WSSEHeader.h"
#include "platform/Device.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>
#include <time.h>
#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <limits>
#include <memory>

namespace {

struct Token {
    QString username, digest, created, nonce;
};

std::optional<Token> parse(const QString& header) {
    static const QRegularExpression re(QString::fromLatin1(
        R"re(^UsernameToken Username="(.*)", PasswordDigest="([^"]*)", Created="([^"]*)", Nonce="([^"]*)"$)re"));
    const auto m = re.match(header);
    if (!m.hasMatch()) return std::nullopt;
    return Token{m.captured(1), m.captured(2), m.captured(3), m.captured(4)};
}

// The receiver's rule: Base64(SHA-1(decoded Nonce + Created + password)) == PasswordDigest.
bool verifies(const Token& t, const QString& password) {
    const auto nonce =
        QByteArray::fromBase64Encoding(t.nonce.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!nonce) return false;
    const QByteArray digest = QCryptographicHash::hash(nonce.decoded + t.created.toUtf8() + password.toUtf8(),
                                                       QCryptographicHash::Sha1);
    return digest.toBase64() == t.digest.toLatin1();
}

// Runs `fn` with the process's local zone set to `tz`.
template <typename Fn>
void inZone(const char* tz, Fn fn) {
    const QByteArray old = qgetenv("TZ");
    qputenv("TZ", tz);
    tzset();
    fn();
    if (old.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", old);
    tzset();
}

}  // namespace

TEST(WSSEHeader, VerifiesByTheUsernameTokenRule) {
    const QDateTime now = QDateTime::currentDateTime();
    const QString header =
        WSSEHeader::HTTPHeaderForUser(QStringLiteral("device-1"), QStringLiteral("s3cret"), now);
    const auto t = parse(header);
    ASSERT_TRUE(t) << header.toStdString();
    EXPECT_EQ(t->username, QStringLiteral("device-1"));
    EXPECT_TRUE(verifies(*t, QStringLiteral("s3cret")));
    EXPECT_FALSE(verifies(*t, QStringLiteral("s3cres")));
    EXPECT_EQ(t->digest.size(), 28);
    // The nonce: 40 characters whose decoding is itself the Base64 of a 20-byte digest.
    EXPECT_EQ(t->nonce.size(), 40);
    EXPECT_TRUE(t->nonce.endsWith(QStringLiteral("==")));
    const QByteArray nonceText = QByteArray::fromBase64(t->nonce.toLatin1());
    EXPECT_EQ(nonceText.size(), 28);
    EXPECT_EQ(QByteArray::fromBase64(nonceText).size(), 20);
    EXPECT_EQ(nonceText,
              QCryptographicHash::hash((t->created + QStringLiteral(" and a few more words")).toUtf8(),
                                       QCryptographicHash::Sha1)
                  .toBase64());
}

// The builder gives exactly the headers computed independently, in each zone.
TEST(WSSEHeader, ReproducesHeadersComputedElsewhere) {
    using namespace WSSEKnownAnswers;
    const QString password = PSAuthentication::passwordFor(QLatin1String(kUser), QLatin1String(kKey));
    EXPECT_EQ(password, QLatin1String(kPassword));
    const QDateTime instant = QDateTime::fromString(QLatin1String(kInstantUtc), Qt::ISODate);
    ASSERT_TRUE(instant.isValid());
    for (const Answer& a : kAnswers) {
        inZone(a.zone, [&] {
            EXPECT_EQ(WSSEHeader::HTTPHeaderForUser(QLatin1String(kUser), password, instant),
                      QLatin1String(a.header))
                << a.zone;
        });
    }
}

TEST(WSSEHeader, CreatedIsLocalTimeWithCompactOffset) {
    const QDateTime instant = QDateTime(QDate(2026, 12, 12), QTime(4, 5, 6), QTimeZone::utc());
    const std::pair<const char*, const char*> cases[] = {{"Asia/Tokyo", "2026-12-12T13:05:06+0900"},
                                                         {"America/St_Johns", "2026-12-12T00:35:06-0330"},
                                                         {"UTC", "2026-12-12T04:05:06+0000"}};
    for (const auto& [zone, expected] : cases) {
        inZone(zone, [&] {
            const QString created = WSSEHeader::createdText(instant);
            EXPECT_EQ(created, QLatin1String(expected)) << zone;
            EXPECT_EQ(created.size(), 24);
        });
    }
}

TEST(WSSEHeader, SameSecondGivesSameNonceAndAttributesAreVerbatim) {
    const QDateTime t = QDateTime::currentDateTime();
    const auto a = parse(WSSEHeader::HTTPHeaderForUser(QStringLiteral("u"), QStringLiteral("p"), t));
    const auto b =
        parse(WSSEHeader::HTTPHeaderForUser(QStringLiteral("u"), QStringLiteral("q"), t.addMSecs(0)));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->created, b->created);
    EXPECT_EQ(a->nonce, b->nonce);
    EXPECT_NE(a->digest, b->digest);
    // No escaping: a quote in the user name goes in as it is.
    const QString header = WSSEHeader::HTTPHeaderForUser(QStringLiteral("a\"b %2"), QStringLiteral("p"), t);
    EXPECT_TRUE(header.startsWith(QStringLiteral("UsernameToken Username=\"a\"b %2\", PasswordDigest=\"")))
        << header.toStdString();
}

TEST(PSAuthentication, PasswordIsHexDigestOfIdentifierThenKey) {
    const QString p = PSAuthentication::passwordFor(QStringLiteral("abc"), QStringLiteral("key"));
    EXPECT_EQ(p, QString::fromLatin1(QCryptographicHash::hash("abckey", QCryptographicHash::Sha1).toHex()));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$")).match(p).hasMatch());
    EXPECT_NE(p, PSAuthentication::passwordFor(QStringLiteral("abd"), QStringLiteral("key")));
    EXPECT_NE(p, PSAuthentication::passwordFor(QStringLiteral("abc"), QStringLiteral("kez")));
}

TEST(PSAuthentication, AuthenticateSetsOneVerifiableHeader) {
    DataOverHTTP http(QStringLiteral("http://127.0.0.1:1/x"));
    http.setValue(QStringLiteral("old"), QStringLiteral("X-WSSE"));
    PSAuthentication::authenticateHTTP(&http, QStringLiteral("k2vq8r0xwzt5ndm4a"));
    ASSERT_EQ(http.request().headers.size(), 1);
    const auto t = parse(QString::fromUtf8(http.request().value("x-wsse")));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->username, Device::uniqueIdentifier());
    EXPECT_TRUE(verifies(
        *t, PSAuthentication::passwordFor(Device::uniqueIdentifier(), QStringLiteral("k2vq8r0xwzt5ndm4a"))));
}

// A request gets a second of its own: within the last second signed in (or the one after, which
// another process may have taken) the wait runs to the end of it, and a request signed at once gets
// the next; any earlier second, or a clock set back by two seconds or more, needs no wait.
TEST(PSAuthentication, EachRequestGetsASecondOfItsOwn) {
    constexpr qint64 none = std::numeric_limits<qint64>::min();
    const struct {
        qint64 nowMs, lastSecond, wait, second;
    } cases[] = {
        {5'000, 4, 0, 5},
        {5'000, 5, 1000, 6},
        {5'400, 5, 600, 6},
        {5'999, 5, 1, 6},
        {6'000, 5, 0, 6},
        {5'400, 6, 1600, 7},  // another process signed ahead of the clock
        {3'500, 5, 0, 3},     // the clock went back
        {-1, -1, 1, 0},       // before the epoch: seconds are floored
        {-1'000, -1, 1000, 0},
        {5'000, none, 0, 5},  // nothing signed yet
        {5'000, std::numeric_limits<qint64>::max(), 0, 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PSAuthentication::msUntilFreshSecond(c.nowMs, c.lastSecond), c.wait)
            << c.nowMs << " after " << c.lastSecond;
        EXPECT_EQ(PSAuthentication::secondToSignIn(c.nowMs, c.lastSecond), c.second)
            << c.nowMs << " after " << c.lastSecond;
    }
}

// With settings in a file, the last second is shared through "<settings file>.wsse-second": a
// second another process took there is not signed in again, and the one signed in is noted there.
TEST(PSAuthentication, TheLastSecondIsSharedBesideTheSettingsFile) {
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("Preferences.plist"));
    UserDefaults::setStandard(std::make_unique<UserDefaults>(settings));
    const auto writeShared = [&](qint64 second) {
        QFile file(settings + QStringLiteral(".wsse-second"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::number(second) + '\n');
    };
    const auto readShared = [&] {
        QFile file(settings + QStringLiteral(".wsse-second"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : qint64(0);
    };
    // Another process signed in the coming second already: this one signs in the second after.
    const qint64 taken = QDateTime::currentSecsSinceEpoch() + 1;
    writeShared(taken);
    EXPECT_GT(PSAuthentication::msUntilFreshSecond(), 0);
    DataOverHTTP http(QStringLiteral("http://127.0.0.1:1/x"));
    PSAuthentication::authenticateHTTP(&http, QStringLiteral("key"));
    const auto t = parse(QString::fromUtf8(http.request().value("X-WSSE")));
    UserDefaults::setStandard(std::make_unique<UserDefaults>());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->created, WSSEHeader::createdText(QDateTime::fromSecsSinceEpoch(taken + 1)));
    EXPECT_EQ(readShared(), taken + 1);
}

TEST(PSAuthentication, UploadAddressFromConfiguredBase) {
    UserDefaults& d = UserDefaults::standard();
    d.removeObjectForKey(QString(SettingsKeys::kPhotoShareApiBase));
    EXPECT_EQ(PSAuthentication::urlAddonUpload(QStringLiteral("marvik-plumeo")),
              QStringLiteral("http://127.0.0.1:8931/app/marvik-plumeo/upload"));
    d.setObject(QStringLiteral("http://photos.example:8080/api/"), QString(SettingsKeys::kPhotoShareApiBase));
    EXPECT_EQ(PSAuthentication::urlAddonUpload(QStringLiteral("a/b")),
              QStringLiteral("http://photos.example:8080/api/app/a/b/upload"));  // the ID goes in verbatim
    d.removeObjectForKey(QString(SettingsKeys::kPhotoShareApiBase));
}

TEST(Device, IdentifierIsStableHexAndHidesTheMachineId) {
    const QString id = Device::uniqueIdentifier();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$")).match(id).hasMatch())
        << id.toStdString();
    EXPECT_EQ(id, Device::uniqueIdentifier());
    const QByteArray machine = QSysInfo::machineUniqueId();
    if (!machine.isEmpty()) {
        EXPECT_EQ(id, Device::identifierForMachineId(machine.trimmed()));
        EXPECT_FALSE(id.contains(QString::fromLatin1(machine.trimmed())));
        EXPECT_NE(id, QString::fromLatin1(
                          QCryptographicHash::hash(machine.trimmed(), QCryptographicHash::Sha1).toHex()));
    }
    EXPECT_NE(Device::identifierForMachineId("a"), Device::identifierForMachineId("b"));
    EXPECT_FALSE(Device::systemVersion().isEmpty());
}
