// photoshare-devserver: what it accepts and what it refuses (with the status, and nothing stored),
// directly and over a socket, and an upload from PhotoShareUploader end to end.
#include "TestSupport.h"
#include "devserver/DevServer.h"
#include "devserver/PhotoShareService.h"
#include "photoshare/PSAuthentication.h"
#include "photoshare/PhotoShareUploader.h"
#include "photoshare/WSSEHeader.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kApp = QStringLiteral("marvik-plumeo");
const QString kKey = QStringLiteral("k2vq8r0xwzt5ndm4a");

QByteArray jpegBytes(int w, int h) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    gradientPicture(w, h).convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 60);
    return bytes;
}

QByteArray entry(const QByteArray& base64, const QByteArray& ns = "http://purl.org/atom/ns#",
                 const QByteArray& title = "by Plumeo") {
    return "<entry xmlns=\"" + ns + "\"><title>" + title +
           "</title><raw_data mode=\"base64\" type=\"image/jpeg\">" + base64 + "</raw_data></entry>";
}

QByteArray header(const QString& user, const QString& key,
                  const QDateTime& when = QDateTime::currentDateTime()) {
    return WSSEHeader::HTTPHeaderForUser(user, PSAuthentication::passwordFor(user, key), when).toUtf8();
}

PhotoShareService::Request post(const QString& app, const QByteArray& wsse, const QByteArray& body) {
    PhotoShareService::Request r;
    r.method = "POST";
    r.path = "/app/" + app.toUtf8() + "/upload";
    if (!wsse.isEmpty()) r.headers.append({"X-WSSE", wsse});
    r.body = body;
    return r;
}

}  // namespace

TEST(PhotoShareService, AcceptsAGoodUploadAndStoresItWithItsTitle) {
    QTemporaryDir store;
    PhotoShareService service(store.path());
    service.addApplication(kApp, kKey);
    const auto reply = service.handle(
        post(kApp, header(QStringLiteral("dev-a"), kKey),
             entry(jpegBytes(320, 240).toBase64(), "http://purl.org/atom/ns#", "a &amp; &lt;b&gt;")));
    EXPECT_EQ(reply.status, 201) << reply.body.constData();
    EXPECT_TRUE(reply.body.startsWith("<entry xmlns=\"http://purl.org/atom/ns#\">"));
    ASSERT_EQ(service.uploads().size(), 1);
    EXPECT_EQ(service.uploads()[0].title, QStringLiteral("a & <b>"));
    EXPECT_EQ(QImage(store.filePath(QStringLiteral("1.jpg"))).size(), QSize(320, 240));
    QFile meta(store.filePath(QStringLiteral("1.json")));
    ASSERT_TRUE(meta.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(meta.readAll()).object().value(QStringLiteral("title")).toString(),
              QStringLiteral("a & <b>"));

    PhotoShareService::Request get;
    get.method = "GET";
    get.path = "/";
    const auto gallery = service.handle(get);
    EXPECT_EQ(gallery.status, 200);
    EXPECT_TRUE(gallery.body.contains("a &amp; &lt;b&gt;"));  // shown as text
    get.path = "/photos/1.jpg";
    EXPECT_EQ(service.handle(get).body, service.uploads()[0].jpeg);
}

TEST(PhotoShareService, RefusesBadUploadsAndStoresNothing) {
    const QByteArray good = jpegBytes(64, 48).toBase64();
    const QDateTime now = QDateTime::currentDateTime();
    QByteArray png;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        gradientPicture(8, 8).save(&b, "PNG");
    }
    struct Case {
        const char* name;
        QString app;
        QByteArray wsse;
        QByteArray body;
        int status;
    } cases[] = {
        {"wrong digest", kApp, header(QStringLiteral("u1"), QStringLiteral("not-the-key")), entry(good), 401},
        {"stale Created", kApp, header(QStringLiteral("u2"), kKey, now.addSecs(-10 * 60)), entry(good), 401},
        {"Created in the future", kApp, header(QStringLiteral("u3"), kKey, now.addSecs(10 * 60)), entry(good),
         401},
        {"no header", kApp, {}, entry(good), 401},
        {"malformed header", kApp, "UsernameToken Username=\"x\"", entry(good), 401},
        {"wrong namespace", kApp, header(QStringLiteral("u4"), kKey),
         entry(good, "http://www.w3.org/2005/Atom"), 400},
        {"broken Base64", kApp, header(QStringLiteral("u5"), kKey),
         entry(good.left(40) + "!!*" + good.mid(40)), 400},
        {"not a JPEG", kApp, header(QStringLiteral("u6"), kKey), entry(png.toBase64()), 400},
        {"not XML", kApp, header(QStringLiteral("u7"), kKey),
         "<entry xmlns=\"http://purl.org/atom/ns#\"><title>", 400},
        {"entity", kApp, header(QStringLiteral("u8"), kKey),
         "<!DOCTYPE entry [<!ENTITY x \"y\">]>" + entry(good, "http://purl.org/atom/ns#", "&x;"), 400},
        {"unknown application", QStringLiteral("someone-else"), header(QStringLiteral("u9"), kKey),
         entry(good), 404},
        {"body over the limit", kApp, header(QStringLiteral("u10"), kKey), entry(QByteArray(70000, 'A')),
         413},
    };
    for (const Case& c : cases) {
        QTemporaryDir store;
        PhotoShareService service(store.path(), 64 * 1024);
        service.addApplication(kApp, kKey);
        const auto reply = service.handle(post(c.app, c.wsse, c.body));
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body.constData();
        EXPECT_FALSE(reply.body.trimmed().isEmpty()) << c.name;  // a short reason
        EXPECT_TRUE(service.uploads().isEmpty()) << c.name;
        EXPECT_TRUE(QDir(store.path()).entryList(QDir::Files).isEmpty()) << c.name;
    }
}

TEST(PhotoShareService, ANonceIsAcceptedOnce) {
    PhotoShareService service;
    service.addApplication(kApp, kKey);
    const QByteArray wsse = header(QStringLiteral("replayer"), kKey);
    const QByteArray body = entry(jpegBytes(32, 32).toBase64());
    EXPECT_EQ(service.handle(post(kApp, wsse, body)).status, 201);
    const auto again = service.handle(post(kApp, wsse, body));
    EXPECT_EQ(again.status, 401);
    EXPECT_TRUE(again.body.contains("nonce"));
    EXPECT_EQ(service.uploads().size(), 1);
}

TEST(DevServer, RefusesOversizedAndMalformedRequestsOnTheWire) {
    PhotoShareService service({}, 1024);
    service.addApplication(kApp, kKey);
    DevServer server(&service);
    ASSERT_TRUE(server.start(QHostAddress::LocalHost, 0, nullptr));

    struct Recorder : DataOverHTTPDelegate {
        int status = 0, outcomes = 0;
        void onSuccess(const QByteArray&, int32_t s) override { status = s, ++outcomes; }
        void onFailure(const HttpError&) override { status = -1, ++outcomes; }
    };
    const std::tuple<const char*, QString, QByteArray, int> cases[] = {
        {"over the limit", QStringLiteral("/app/marvik-plumeo/upload"), QByteArray(4000, 'x'), 413},
        {"unknown application", QStringLiteral("/app/nobody/upload"), QByteArray(4000, 'x'), 404},
        {"no credentials", QStringLiteral("/app/marvik-plumeo/upload"), QByteArray("<entry/>"), 401},
    };
    for (const auto& [name, path, body, status] : cases) {
        Recorder r;
        DataOverHTTP http(server.baseUrl() + path);
        http.setDelegate(&r);
        http.setBody(body);
        http.request().timeoutInterval = 5;
        http.connect();
        waitUntil([&] { return r.outcomes > 0; }, 8000);
        EXPECT_EQ(r.status, status) << name;
    }
    // A head that never ends is cut off.
    Recorder r;
    DataOverHTTP http(server.baseUrl() + QStringLiteral("/"));
    http.setDelegate(&r);
    http.setValue(QString(DevServer::kMaxHead + 100, u'h'), QStringLiteral("X-Long"));
    http.connect();
    waitUntil([&] { return r.outcomes > 0; }, 8000);
    EXPECT_EQ(r.status, 400);
    EXPECT_TRUE(service.uploads().isEmpty());
}

TEST(DevServer, AcceptsAnUploadFromPhotoShareUploader) {
    QTemporaryDir store;
    PhotoShareService service(store.path());
    service.addApplication(kApp, kKey);
    DevServer server(&service);
    ASSERT_TRUE(server.start(QHostAddress::LocalHost, 0, nullptr));
    UserDefaults::standard().setVolatileObject(server.baseUrl(), QString(SettingsKeys::kPhotoShareApiBase));

    struct Recorder : UploaderDelegate {
        int status = 0;
        QString error;
        void onSuccess(const QByteArray&, int32_t s) override { status = s; }
        void onFailure(const HttpError& e) override { status = e.statusCode, error = e.reason; }
    } r;
    PhotoShareUploader uploader(kApp, kKey);
    uploader.setDelegate(&r);
    uploader.setTitle(QStringLiteral("by Plumeo"));
    uploader.upload(Image::fromQImage(gradientPicture(1600, 1200)));
    waitUntil([&] { return r.status != 0; }, 10000);
    UserDefaults::standard().setVolatileObject(QVariant(), QString(SettingsKeys::kPhotoShareApiBase));
    EXPECT_EQ(r.status, 201) << r.error.toStdString();
    ASSERT_EQ(service.uploads().size(), 1);
    EXPECT_EQ(service.uploads()[0].title, QStringLiteral("by Plumeo"));
    EXPECT_EQ(QImage(store.filePath(QStringLiteral("1.jpg"))).size(), QSize(480, 360));
}
