// photoshare-devserver in this process: the WSSE rule (against the client's headers and against
// headers worked out outside this code), refusals from the head alone seen by the client's own HTTP
// layer, and uploads from PhotoShareUploader end to end.
#include "../photoshare/WSSEKnownAnswers.h"
#include "TestSupport.h"
#include "TestUploads.h"
#include "devserver/DevServer.h"
#include "devserver/PhotoShareService.h"
#include "photoshare/PSAuthentication.h"
#include "photoshare/PhotoShareUploader.h"
#include "photoshare/WSSEHeader.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>
#include <QDir>

using TestUploads::kApp;
using TestUploads::kKey;

namespace {

// The instant is passed in, so all cases are signed at the same moment the service is checked
// against.
QByteArray header(const QString& user, const QString& key, const QDateTime& when) {
    return WSSEHeader::HTTPHeaderForUser(user, PSAuthentication::passwordFor(user, key), when).toUtf8();
}

}  // namespace

TEST(PhotoShareService, ChecksTheUsernameTokenAndAcceptsANonceOnce) {
    PhotoShareService service;
    const QDateTime now = QDateTime::currentDateTime();
    const struct {
        const char* name;
        QByteArray header;
        const char* reason;  // nullptr: accepted
    } cases[] = {
        {"good", header(QStringLiteral("u1"), kKey, now), nullptr},
        {"good, another user", header(QStringLiteral("u2"), kKey, now), nullptr},
        {"replayed", header(QStringLiteral("u1"), kKey, now), "used before"},
        {"wrong key", header(QStringLiteral("u3"), QStringLiteral("not-the-key"), now), "digest"},
        {"stale Created", header(QStringLiteral("u4"), kKey, now.addSecs(-10 * 60)), "too far"},
        {"Created in the future", header(QStringLiteral("u5"), kKey, now.addSecs(10 * 60)), "too far"},
        {"missing", {}, "missing"},
        {"malformed", "UsernameToken Username=\"x\"", "malformed"},
        {"user name too long", header(QString(PhotoShareService::kMaxUserLength + 1, u'u'), kKey, now),
         "user"},
    };
    // All cases share one service, so its memory of nonces carries over: "replayed" is refused
    // only because "good" came first with the same user and instant. The other refused cases use
    // users of their own, so "used before" cannot mask their real reason.
    for (const auto& c : cases) {
        // now.toUTC() is the service's clock; the two Created values ten minutes off lie outside
        // the window it accepts.
        const devserver::Status why = service.checkWSSE(c.header, kKey, now.toUTC());
        if (!c.reason) {
            EXPECT_TRUE(why.isOk()) << c.name << ": " << why.message().toStdString();
        } else {
            EXPECT_TRUE(why.isRefused()) << c.name;
            EXPECT_TRUE(why.message().contains(QLatin1String(c.reason)))
                << c.name << ": " << why.message().toStdString();
        }
    }
}

// The headers of WSSEKnownAnswers.h pass at their instant; changed in any part that enters the
// digest, or shown again, they do not.
TEST(PhotoShareService, AcceptsHeadersComputedElsewhere) {
    namespace known = WSSEKnownAnswers;
    const QDateTime instant = QDateTime::fromString(QLatin1String(known::kInstantUtc), Qt::ISODate);
    ASSERT_TRUE(instant.isValid());
    const QString key = QLatin1String(known::kKey);
    for (const known::Answer& a : known::kAnswers) {
        SCOPED_TRACE(a.zone);
        // A fresh service for each answer, so a nonce seen under one zone is not a replay under
        // the next.
        PhotoShareService service;
        const QByteArray header(a.header);
        // Adding 9 skips past `Created="` to the first character of the timestamp.
        const qsizetype created = header.indexOf("Created=\"") + 9;
        QByteArray laterCreated = header;  // one second later, the digest unchanged
        // In a YYYY-MM-DDTHH:MM:SS timestamp, character 18 is the units digit of the seconds;
        // bumping it moves Created one second while the digest stays the same.
        laterCreated[created + 18] = char(laterCreated[created + 18] + 1);
        const struct {
            const char* name;
            QByteArray header;
            QString key;
            const char* reason;  // nullptr: accepted
        } cases[] = {
            {"as computed", header, key, nullptr},
            {"shown again", header, key, "used before"},
            {"another Created", laterCreated, key, "digest"},
            {"another user", QByteArray(header).replace("Username=\"0", "Username=\"1"), key, "digest"},
            {"another key", header, QStringLiteral("not-the-key"), "digest"},
        };
        for (const auto& c : cases) {
            const devserver::Status why = service.checkWSSE(c.header, c.key, instant);
            if (!c.reason) {
                EXPECT_TRUE(why.isOk()) << c.name << ": " << why.message().toStdString();
            } else {
                // Only the message is checked for refused cases here, so a case passes on the
                // reason alone.
                EXPECT_TRUE(why.message().contains(QLatin1String(c.reason)))
                    << c.name << ": " << why.message().toStdString();
            }
        }
        // A new service has seen no nonce, so the only ground for refusal ten minutes later is the
        // clock.
        EXPECT_TRUE(PhotoShareService()
                        .checkWSSE(header, key, instant.addSecs(10 * 60))
                        .message()
                        .contains(QLatin1String("too far")));
    }
}

TEST(DevServer, RefusesFromTheHeadAloneAsTheClientSeesIt) {
    // With a limit of 1024, the 4000-byte body of the first case gives 413.
    PhotoShareService service({}, 1024);
    service.addApplication(kApp, kKey);
    DevServer server(&service);
    // Port 0 lets the system pick a free port; baseUrl() carries the port actually bound.
    ASSERT_TRUE(server.start(QHostAddress::LocalHost, 0));

    struct Recorder : DataOverHTTPDelegate {
        int status = 0, outcomes = 0;
        void onSuccess(const QByteArray&, int32_t s) override { status = s, ++outcomes; }
        void onFailure(const HttpError& e) override { status = e.statusCode, ++outcomes; }
    };
    const std::tuple<const char*, QString, QByteArray, int> cases[] = {
        {"over the limit", QStringLiteral("/app/marvik-plumeo/upload"), QByteArray(4000, 'x'), 413},
        {"unknown application", QStringLiteral("/app/nobody/upload"), QByteArray(4000, 'x'), 404},
        {"no credentials", QStringLiteral("/app/marvik-plumeo/upload"), QByteArray("<entry/>"), 401},
        {"no such page", QStringLiteral("/nothing"), QByteArray("x"), 404},
    };
    for (const auto& [name, path, body, status] : cases) {
        Recorder r;
        DataOverHTTP http(server.baseUrl() + path);
        http.setDelegate(&r);
        http.setBody(body);
        // The five-second request timeout is shorter than the eight-second wait, so a hang shows
        // up as a failure and is not lost.
        http.request().timeoutInterval = 5;
        ASSERT_TRUE(http.connect());
        waitUntil([&] { return r.outcomes > 0; }, 8000);
        EXPECT_EQ(r.status, status) << name;
    }
    // A head that never ends is cut off.
    Recorder r;
    DataOverHTTP http(server.baseUrl() + QStringLiteral("/"));
    http.setDelegate(&r);
    // The header value alone is longer than kMaxHead, so the head can never end within the limit.
    http.setValue(QString(DevServer::kMaxHead + 100, u'h'), QStringLiteral("X-Long"));
    ASSERT_TRUE(http.connect());
    waitUntil([&] { return r.outcomes > 0; }, 8000);
    EXPECT_EQ(r.status, 400);
    // None of the refusals may leave an upload record or a stored picture behind.
    const auto uploads = service.uploads();
    ASSERT_TRUE(uploads) << uploads.error().toStdString();
    EXPECT_TRUE(uploads->isEmpty());
    EXPECT_EQ(
        QDir(service.storeDir()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".jpg")).size(),
        0);
}

// Two uploads back to back, each from an uploader of its own as the app makes one per flow: the
// second is signed in a later second than the first, so the service does not take it for a replay.
TEST(DevServer, AcceptsUploadsFromPhotoShareUploaderBackToBack) {
    QTemporaryDir store;
    PhotoShareService service(store.path());
    ASSERT_TRUE(service.isOpen()) << service.openStatus().message().toStdString();
    service.addApplication(kApp, kKey);
    DevServer server(&service);
    ASSERT_TRUE(server.start(QHostAddress::LocalHost, 0));
    // Points the client's API base at this server; it is cleared again after the loop so the
    // setting does not reach later tests.
    UserDefaults::standard().setVolatileObject(server.baseUrl(), QString(SettingsKeys::kPhotoShareApiBase));

    struct Recorder : UploaderDelegate {
        int status = 0;
        QString error;
        void onSuccess(const QByteArray&, int32_t s) override { status = s; }
        void onFailure(const UploadError& e) override { status = e.statusCode, error = e.reason; }
    };
    // The angle brackets and ampersand check that the title survives the trip through the XML
    // entry unchanged.
    const QString titles[] = {QStringLiteral("by <Plumeo> & co"), QStringLiteral("again")};
    const QSize sizes[] = {{1600, 1200}, {64, 48}};  // the second is quick to prepare
    for (int i = 0; i < 2; ++i) {
        const QString& title = titles[i];
        Recorder r;
        PhotoShareUploader uploader(kApp, kKey);
        uploader.setDelegate(&r);
        uploader.setTitle(title);
        uploader.upload(imageFromQImage(gradientPicture(sizes[i].width(), sizes[i].height())));
        // status stays 0 until a delegate callback sets it, so this waits for either outcome.
        waitUntil([&] { return r.status != 0; }, 10000);
        EXPECT_EQ(r.status, 201) << title.toStdString() << ": " << r.error.toStdString();
    }
    UserDefaults::standard().setVolatileObject(QVariant(), QString(SettingsKeys::kPhotoShareApiBase));
    const auto uploads = service.uploads();
    ASSERT_TRUE(uploads) << uploads.error().toStdString();
    ASSERT_EQ(uploads->size(), 2);
    // uploads() is checked here in the order the uploads were sent.
    EXPECT_EQ(uploads->at(0).title, titles[0]);
    EXPECT_EQ(uploads->at(1).title, titles[1]);
    EXPECT_EQ(uploads->at(0).application, kApp);
    // The 1600 x 1200 picture is stored at 480 x 360, the same 4:3 ratio.
    EXPECT_EQ(uploads->at(0).width, 480);
    EXPECT_EQ(QImage(store.filePath(QStringLiteral("1.jpg"))).size(), QSize(480, 360));
}
