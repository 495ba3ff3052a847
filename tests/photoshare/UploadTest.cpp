// The upload request (body, escaping, headers), PhotoShareUploader's outcome rule and its one
// request per WSSE second, against scripted peers on loopback.
#include "LoopbackServer.h"
#include "TestSupport.h"
#include "photoshare/PSAuthentication.h"
#include "photoshare/PSUploaderAddOn.h"
#include "photoshare/PhotoShareUploader.h"
#include "platform/Log.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

const QString kID = QStringLiteral("marvik-plumeo");
const QString kKey = QStringLiteral("k2vq8r0xwzt5ndm4a");
// Exact prefixes the body must start with; the JPEG sits as Base64 text inside `raw_data`.
const QString kEntryStart = QStringLiteral("<entry xmlns=\"http://purl.org/atom/ns#\">");
const QString kRawStart = QStringLiteral("<raw_data mode=\"base64\" type=\"image/jpeg\">");

Image picture(int w, int h) { return imageFromQImage(gradientPicture(w, h)); }

// A JPEG whose head reads but whose pixels are cut off.
Image truncatedJpeg() {
    const QByteArray whole = picture(64, 64).jpegData(0.9f).valueOr(QByteArray());
    // Keeps half the bytes; `valueOr` falls back to an empty value if either step fails.
    return Image::fromData(whole.left(whole.size() / 2)).valueOr(Image());
}

// Points the upload address at `server` while alive.
struct BaseAt {
    explicit BaseAt(const LoopbackServer& server) {
        UserDefaults::standard().setVolatileObject(server.url(QString()),
                                                   QString(SettingsKeys::kPhotoShareApiBase));
    }
    ~BaseAt() {
        UserDefaults::standard().setVolatileObject(QVariant(), QString(SettingsKeys::kPhotoShareApiBase));
    }
};

QByteArray bodyOf(const QByteArray& request) { return request.mid(request.indexOf("\r\n\r\n") + 4); }

QByteArray sentJpeg(const QByteArray& body) {
    // Captures the text of the first `raw_data` element; it is static so the pattern is compiled
    // once.
    static const QRegularExpression re(QStringLiteral("<raw_data[^>]*>([^<]*)</raw_data>"));
    return QByteArray::fromBase64(re.match(QString::fromUtf8(body)).captured(1).toLatin1());
}

// Gives a null image if the sent bytes do not decode as a JPEG.
QImage sentPicture(const QByteArray& body) { return QImage::fromData(sentJpeg(body), "JPEG"); }

struct Recorder : UploaderDelegate {
    int successes = 0, failures = 0;
    int32_t status = 0;
    UploadError error;
    void onSuccess(const QByteArray&, int32_t s) override { ++successes, status = s; }
    void onFailure(const UploadError& e) override { ++failures, error = e; }
    int outcomes() const { return successes + failures; }
};

// Holds a preparation on the worker thread until the test opens it. A gate left shut gives way after
// ten seconds and says so, so a preparation wrongly run on the main thread fails the test instead of
// hanging it.
class Gate {
public:
    // Runs on the worker. It marks arrival and wakes `waitEntered`, then waits up to 10 s for
    // `open`; if that time runs out it records the forcing and lets the work go on.
    void pass() {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        if (!changed_.wait_for(lock, std::chrono::seconds(10), [&] { return open_; })) forced_ = true;
    }
    void waitEntered() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return entered_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool forced() {
        std::lock_guard lock(mutex_);
        return forced_;
    }
    // A preparation that waits at this gate, then does the real work.
    PhotoShareUploader::Preparer preparer() {
        // Captures `this`, so the gate must outlive every preparation the uploader starts.
        return [this](const Image& image) {
            pass();
            return PhotoShareUploader::prepare(image);
        };
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false, open_ = false, forced_ = false;
};

void settle(const Recorder& r) {
    waitUntil([&] { return r.outcomes() > 0; }, 8000);
    waitUntil([] { return false; }, 150);
}

}  // namespace

TEST(PSUploader, EncodeXMLEscapesFiveCharactersOnce) {
    const std::pair<const char*, const char*> cases[] = {
        {"by Plumeo", "by Plumeo"},
        {"&<>'\"", "&amp;&lt;&gt;&apos;&quot;"},
        {"&amp;", "&amp;amp;"},
        {"a < b && c", "a &lt; b &amp;&amp; c"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(PSUploader::encodeXML(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    // The base class cannot start an upload on its own; it reports a failure that has a message.
    PSUploader base(QStringLiteral("http://127.0.0.1:1/"));
    const Status started = base.startUploading();
    EXPECT_FALSE(started.isOk());
    EXPECT_FALSE(started.message().isEmpty());
}

TEST(PSUploaderAddOn, BodyIsOneLineAtomEntry) {
    auto made = PSUploaderAddOn::initwithID(kID, kKey, picture(300, 200));
    ASSERT_TRUE(made) << made.error().toStdString();
    auto& addOn = made.value();
    // The expected body is built from the same JPEG that is passed to `bodyText`, at quality 0.5.
    const QByteArray jpeg = addOn->image().jpegData(0.5f).valueOr(QByteArray());
    const QString base64 = QString::fromLatin1(jpeg.toBase64());
    const QString picturePart = kRawStart + base64 + QStringLiteral("</raw_data></entry>");

    struct Case {
        std::optional<QString> title, nickname;
        QString between;  // what stands between the entry start tag and the picture
    } cases[] = {
        {QStringLiteral("by Plumeo"), std::nullopt, QStringLiteral("<title>by Plumeo</title>")},
        {std::nullopt, std::nullopt, QString()},
        {QString(""), std::nullopt, QStringLiteral("<title></title>")},
        {QStringLiteral("a&b"), QStringLiteral("<me>"),
         QStringLiteral("<title>a&amp;b</title><nickname>&lt;me&gt;</nickname>")},
    };
    for (const Case& c : cases) {
        addOn->setTitle(c.title);
        addOn->setNickname(c.nickname);
        const QString body = addOn->bodyText(jpeg);
        EXPECT_EQ(body, kEntryStart + c.between + picturePart);
        // The whole entry stays on one line.
        EXPECT_FALSE(body.contains(u'\n') || body.contains(u'\r'));
    }
}

TEST(PSUploaderAddOn, PostsTheEntryWithOnlyTheWSSEHeader) {
    LoopbackServer server(LoopbackServer::reply(201, "<entry/>"));
    BaseAt base(server);
    auto made = PSUploaderAddOn::initwithID(QStringLiteral("my-app"), kKey, picture(200, 150));
    ASSERT_TRUE(made) << made.error().toStdString();
    auto& addOn = made.value();
    EXPECT_EQ(addOn->request().method, "POST");
    // The request is prepared when the add-on is made: a POST whose only caller header is X-WSSE.
    ASSERT_EQ(addOn->request().headers.size(), 1);
    EXPECT_EQ(addOn->request().headers[0].first, "X-WSSE");
    addOn->setTitle(QStringLiteral("by Plumeo"));
    const Status started = addOn->startUploading();
    ASSERT_TRUE(started) << started.message().toStdString();
    waitUntil([&] { return !addOn->isLoading(); }, 8000);
    ASSERT_EQ(server.requests.size(), 1);
    const QByteArray req = server.requests[0];
    // The ID becomes the path segment between /app/ and /upload.
    EXPECT_TRUE(req.startsWith("POST /app/my-app/upload HTTP/1.1\r\n"));
    EXPECT_TRUE(bodyOf(req).startsWith(
        (kEntryStart + QStringLiteral("<title>by Plumeo</title>") + kRawStart).toUtf8()));
    const QImage sent = sentPicture(bodyOf(req));
    EXPECT_EQ(sent.size(), QSize(200, 150));
    // `jpegSize` matches the exact number of JPEG bytes that were sent.
    EXPECT_EQ(addOn->jpegSize(), sentJpeg(bodyOf(req)).size());
    // The headers a caller chose: X-WSSE and nothing else besides what HTTP itself needs.
    for (const QByteArray& line : req.left(req.indexOf("\r\n\r\n")).split('\n').mid(1)) {
        const QByteArray name = line.left(line.indexOf(':')).toLower();
        EXPECT_TRUE(name == "x-wsse" || name == "host" || name == "content-length" || name == "accept")
            << line.constData();
    }
}

TEST(PSUploaderAddOn, UnencodablePictureSendsNothing) {
    LoopbackServer server(LoopbackServer::reply(201, ""));
    BaseAt base(server);
    auto made = PSUploaderAddOn::initwithID(kID, kKey, truncatedJpeg());
    ASSERT_TRUE(made) << made.error().toStdString();
    // An unencodable picture makes `startUploading` fail at once with a message, and nothing is
    // sent.
    const Status started = (*made)->startUploading();
    EXPECT_FALSE(started.isOk());
    EXPECT_TRUE(started.message().startsWith(QLatin1String("the picture cannot be encoded as JPEG: ")))
        << started.message().toStdString();
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(server.connections, 0);
}

TEST(PhotoShareUploader, OnlyA2xxReplyIsSuccess) {
    struct Case {
        int status;
        QByteArray body, headers;
        bool ok;
        const char* reason;  // a part of the failure's reason
    } cases[] = {
        {201, "<entry/>", "Content-Type: application/atom+xml\r\n", true, ""},
        {200, "", "", true, ""},
        {500, "database on fire\nmore", "Content-Type: text/plain\r\n", false,
         "HTTP 500 Status: database on fire"},
        {401, "<html><b>no</b></html>", "Content-Type: text/html\r\n", false, "HTTP 401"},
        {302, "", "Location: /elsewhere\r\n", false, "HTTP 302"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        LoopbackServer server(LoopbackServer::reply(c.status, c.body, c.headers));
        BaseAt base(server);
        PhotoShareUploader uploader(kID, kKey);
        Recorder r;
        uploader.setDelegate(&r);
        uploader.upload(picture(100, 80));
        settle(r);
        EXPECT_EQ(r.outcomes(), 1);
        EXPECT_EQ(server.requests.size(), 1);
        if (c.ok) {
            EXPECT_EQ(r.successes, 1);
            EXPECT_EQ(r.status, c.status);
        } else {
            ASSERT_EQ(r.failures, 1);
            EXPECT_EQ(r.error.code, UploadError::BadStatus);
            EXPECT_EQ(r.error.statusCode, c.status);
            EXPECT_TRUE(r.error.reason.startsWith(QLatin1String(c.reason))) << r.error.reason.toStdString();
            EXPECT_FALSE(r.error.reason.contains(u'<'));
        }
    }
}

TEST(PhotoShareUploader, ScalesTo480AndTitlesThePicture) {
    struct Case {
        QSize in, sent;
    } cases[] = {{{1600, 1200}, {480, 360}},
                 {{1200, 1600}, {360, 480}},
                 {{480, 320}, {480, 320}},
                 {{100, 50}, {100, 50}}};
    for (const Case& c : cases) {
        LoopbackServer server(LoopbackServer::reply(201, ""));
        BaseAt base(server);
        PhotoShareUploader uploader(kID, kKey);
        Recorder r;
        uploader.setDelegate(&r);
        uploader.setTitle(QStringLiteral("by Plumeo"));
        uploader.upload(picture(c.in.width(), c.in.height()));
        settle(r);
        ASSERT_EQ(server.requests.size(), 1);
        EXPECT_EQ(sentPicture(bodyOf(server.requests[0])).size(), c.sent);
        EXPECT_TRUE(bodyOf(server.requests[0]).contains("<title>by Plumeo</title>"));
    }
}

TEST(PhotoShareUploader, FailuresAreToldAndNeverLeaveTheCallerWaiting) {
    LogCapture log;
    {  // transport failure: the status is -1
        LoopbackServer server([](QTcpSocket* s) { s->disconnectFromHost(); });
        BaseAt base(server);
        PhotoShareUploader uploader(kID, kKey);
        Recorder r;
        uploader.setDelegate(&r);
        uploader.upload(picture(64, 48));
        settle(r);
        EXPECT_EQ(r.failures, 1);
        EXPECT_EQ(r.error.code, UploadError::Transfer);
        EXPECT_EQ(r.error.transfer, HttpError::NetworkConnectionLost);
        // A transport failure is logged with status −1.
        EXPECT_TRUE(log.lines().contains(QStringLiteral("PhotoShareUploader onFailure status=-1")));
    }
    {  // a picture that cannot be made into a JPEG: told later, from the event loop
        LoopbackServer server(LoopbackServer::reply(201, ""));
        BaseAt base(server);
        PhotoShareUploader uploader(kID, kKey);
        Recorder r;
        uploader.setDelegate(&r);
        uploader.upload(truncatedJpeg());
        // An encoding failure is not told inside `upload`; it arrives later, from the event loop.
        EXPECT_EQ(r.outcomes(), 0);
        settle(r);
        EXPECT_EQ(r.failures, 1);
        EXPECT_EQ(r.error.code, UploadError::CannotEncode);
        EXPECT_EQ(server.connections, 0);
    }
    {  // an address that is not http: nothing is sent, and the reason names the address
        UserDefaults::standard().setVolatileObject(QStringLiteral("ftp://127.0.0.1:1"),
                                                   QString(SettingsKeys::kPhotoShareApiBase));
        PhotoShareUploader uploader(kID, kKey);
        Recorder r;
        uploader.setDelegate(&r);
        uploader.upload(picture(64, 48));
        settle(r);
        // Cleared by hand because no `BaseAt` guards this block.
        UserDefaults::standard().setVolatileObject(QVariant(), QString(SettingsKeys::kPhotoShareApiBase));
        EXPECT_EQ(r.failures, 1);
        EXPECT_EQ(r.error.code, UploadError::CannotSend);
        EXPECT_TRUE(r.error.reason.contains(QLatin1String("ftp://127.0.0.1:1")))
            << r.error.reason.toStdString();
    }
    {  // no delegate: the upload runs and logs its outcome
        log.clear();
        LoopbackServer server(LoopbackServer::reply(500, ""));
        BaseAt base(server);
        PhotoShareUploader uploader(kID, kKey);
        uploader.upload(picture(64, 48));
        // Without a delegate the outcome is only logged; the test waits for this exact line about
        // the 500 reply.
        waitUntil(
            [&] { return log.lines().contains(QStringLiteral("PhotoShareUploader onSuccess status=500")); },
            8000);
        EXPECT_TRUE(log.lines().contains(QStringLiteral("PhotoShareUploader onSuccess status=500")));
    }
}

TEST(PhotoShareUploader, RetryFromTheFailureSendsANewRequest) {
    int n = 0;
    LoopbackServer server([&](QTcpSocket* s) {
        // The first request gets a 503 and the second a 201.
        if (n++ == 0) return LoopbackServer::reply(503, "busy", "Content-Type: text/plain\r\n")(s);
        LoopbackServer::reply(201, "")(s);
    });
    BaseAt base(server);
    PhotoShareUploader uploader(kID, kKey);
    const Image image = picture(64, 48);
    struct Retry : Recorder {
        PhotoShareUploader* uploader;
        Image image;
        void onFailure(const UploadError& e) override {
            Recorder::onFailure(e);
            uploader->upload(image);  // replaces the request that is telling us
        }
    } r;
    r.uploader = &uploader;
    r.image = image;
    uploader.setDelegate(&r);
    uploader.upload(image);
    waitUntil([&] { return r.successes == 1; }, 8000);
    EXPECT_EQ(r.failures, 1);
    EXPECT_EQ(r.successes, 1);
    // Two requests: the failed one and the one sent from inside its failure.
    EXPECT_EQ(server.requests.size(), 2);
}

// Uploads one after the other, from one uploader and from a new one, as fast as the peer answers:
// no two requests carry the same Created second, hence the same nonce.
TEST(PhotoShareUploader, RequestsAreSignedInSecondsOfTheirOwn) {
    LoopbackServer server(LoopbackServer::reply(201, ""));
    BaseAt base(server);
    PhotoShareUploader first(kID, kKey), second(kID, kKey);
    // `first` is used twice and `second` once, each waiting for its outcome before the next
    // starts.
    for (PhotoShareUploader* uploader : {&first, &first, &second}) {
        Recorder r;
        uploader->setDelegate(&r);
        uploader->upload(picture(32, 24));
        waitUntil([&] { return r.outcomes() > 0; }, 8000);
        EXPECT_EQ(r.successes, 1);
        // Cleared because `r` dies at the end of this iteration.
        uploader->setDelegate(nullptr);
    }
    ASSERT_EQ(server.requests.size(), 3);
    // Captures the Created time and the Nonce from the WSSE header value.
    static const QRegularExpression created(QStringLiteral("Created=\"([^\"]+)\", Nonce=\"([^\"]+)\""));
    QSet<QString> seconds, nonces;
    for (const QByteArray& request : server.requests) {
        const QRegularExpressionMatch m = created.match(QString::fromLatin1(request));
        ASSERT_TRUE(m.hasMatch()) << request.left(400).constData();
        seconds.insert(m.captured(1));
        nonces.insert(m.captured(2));
    }
    // Three requests with three distinct seconds and three distinct nonces.
    EXPECT_EQ(seconds.size(), 3);
    EXPECT_EQ(nonces.size(), 3);
}

// The decode, scale and encode run off the main thread: a timer keeps firing while the preparation
// is held, and nothing is sent until it is done.
TEST(PhotoShareUploader, ASlowPreparationLeavesTheEventLoopRunning) {
    LoopbackServer server(LoopbackServer::reply(201, ""));
    BaseAt base(server);
    Gate gate;
    PhotoShareUploader uploader(kID, kKey, gate.preparer());
    Recorder r;
    uploader.setDelegate(&r);
    int ticks = 0;
    QTimer timer;
    timer.setInterval(1);
    // Fires every 1 ms. At the fifth tick nothing may have been told or sent yet; then it opens
    // the gate.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks != 5) return;
        EXPECT_EQ(r.outcomes(), 0);
        EXPECT_EQ(server.connections, 0);
        gate.open();  // only an event loop that runs can open it
    });
    timer.start();
    uploader.upload(picture(1600, 1200));
    settle(r);
    // Not forced, so the gate was opened by the timer and not by the 10 s limit.
    EXPECT_FALSE(gate.forced());
    EXPECT_GE(ticks, 5);
    EXPECT_EQ(r.successes, 1);
    EXPECT_EQ(r.outcomes(), 1);
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(sentPicture(bodyOf(server.requests[0])).size(), QSize(480, 360));
}

// Destroyed while its worker is preparing: the destructor waits for the worker, and the prepared
// picture is neither sent nor told, whether it was ready before or after.
TEST(PhotoShareUploader, DestroyedWhilePreparingItSendsAndTellsNothing) {
    LoopbackServer server(LoopbackServer::reply(201, ""));
    BaseAt base(server);
    Gate gate;
    auto uploader = std::make_unique<PhotoShareUploader>(kID, kKey, gate.preparer());
    Recorder r;
    uploader->setDelegate(&r);
    uploader->upload(picture(640, 480));
    // The worker is now held inside `pass`.
    gate.waitEntered();
    std::thread opener([&] { gate.open(); });  // the worker cannot end before this
    // The destructor runs on the main thread while the worker is still held. The opener thread
    // lets the worker finish so that the destructor's wait can end.
    uploader.reset();
    opener.join();
    waitUntil([] { return false; }, 150);  // runs the worker's hand-off, if it was left queued
    // Not forced, so the worker was released by the opener and did not sit out the 10 s limit.
    EXPECT_FALSE(gate.forced());
    EXPECT_EQ(r.outcomes(), 0);
    EXPECT_EQ(server.connections, 0);
}
