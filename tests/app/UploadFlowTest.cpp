// Uploading from the app, through its real widgets on the offscreen platform: the toolbar's upload
// button, the alerts' buttons, the busy panel. The service is a photoshare-devserver process on
// loopback with a temporary store; refusals come from a loopback peer that answers 500, which can
// also hand a request on to the devserver (so a retry reaches the real service).
#include "../photoshare/LoopbackServer.h"
#include "AppTestSupport.h"
#include "TestSupport.h"
#include "app/ActivityIndicatorView.h"
#include "app/PlumeoAppDelegate.h"
#include "app/PlumeoViewController.h"
#include "app/UploaderViewController.h"
#include "photoshare/PhotoShareUploader.h"
#include "platform/PhotoAlbum.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "platform/multimedia/ScriptedImagePicker.h"
#include "platform/widgets/AlertView.h"
#include "platform/widgets/OpenURL.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QToolBar>

namespace {

// The consent alert's text as the test expects it, character for character; the tests compare
// whole messages, so any change to the app's wording has to be made here too.
const QString kConsentMessage = QStringLiteral(
    "Now we got new feature!\n\nYou can upload pictures to PhotoShare, online photosharing service. Do "
    "you want to uplaod this photo?\n\nNotice:\n The device ID will be sent to the server as the user "
    "identifier.");
// Compared exactly, the trailing space after the smiley included.
const QString kSuccessMessage = QStringLiteral(
    "Image has been uploaded!\nDownload Free app PhotoShare from appStore. Share pics with your friends. "
    "Enjoy :-) ");
// The whole error message when the service gave no reason; when it did, the alert carries this
// text, a newline, and the reason on a last line of its own.
const QString kErrorMessage = QStringLiteral("Failed to connect to the server.\nPlease try again later.");
// The notice shown when upload is pressed with no picture on screen.
const QString kNoPictureMessage = QStringLiteral("To upload your image,\nfirst you need to take a photo.");

// photoshare-devserver on 127.0.0.1, on a port of its own choosing, keeping uploads in `store`.
class DevServerProcess {
public:
    // Asking for port 0 lets the system pick a free port, which the server then prints; if it
    // never prints its address, or exits first, baseUrl_ stays empty and the fixture's SetUp fails
    // on that.
    explicit DevServerProcess(const QString& store) {
        process_.start(
            QStringLiteral(PHOTOSHARE_DEVSERVER),
            {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--store"), store});
        QByteArray out;
        waitUntil(
            [&] {
                // Standard output can arrive in pieces, so it is gathered across polls; waiting
                // for the line's newline keeps a half-read port from matching, such as 80 read
                // before the rest of 8081 arrives.
                out += process_.readAllStandardOutput();
                return (out.contains("listening on") && out.endsWith('\n')) ||
                       process_.state() == QProcess::NotRunning;
            },
            10000);
        // "photoshare-devserver: listening on http://127.0.0.1:PORT"
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)"))
                .match(QString::fromUtf8(out));
        if (m.hasMatch()) baseUrl_ = m.captured(1);
    }
    // Asks the process to end, kills it if it has not ended within 5 seconds, and waits once more
    // so it has exited before the QProcess goes.
    ~DevServerProcess() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    QString baseUrl() const { return baseUrl_; }
    quint16 port() const { return quint16(baseUrl_.section(u':', -1).toUInt()); }

private:
    QProcess process_;
    QString baseUrl_;
};

// Hands `request` to 127.0.0.1:`port` and the whole answer back to `client`.
void forward(const QByteArray& request, quint16 port, QTcpSocket* client) {
    // The upstream socket is a child of the client socket, so it is deleted with it; the answer
    // buffer is shared so all three handlers add to and send the same bytes.
    auto* upstream = new QTcpSocket(client);
    auto answer = std::make_shared<QByteArray>();
    // The request is written only once the connection is up, since writing earlier would have
    // nowhere to go.
    QObject::connect(upstream, &QTcpSocket::connected, upstream, [=] { upstream->write(request); });
    QObject::connect(upstream, &QTcpSocket::readyRead, upstream, [=] { *answer += upstream->readAll(); });
    // Nothing goes back to the client until the devserver closes its side, so the client gets the
    // complete answer in one write, and is then disconnected itself.
    QObject::connect(upstream, &QTcpSocket::disconnected, upstream, [=] {
        *answer += upstream->readAll();
        client->write(*answer);
        client->disconnectFromHost();
    });
    upstream->connectToHost(QHostAddress::LocalHost, port);
}

// The attribute `name` of a request's "X-WSSE" header; the picture it carries (Base64 JPEG).
std::string wsse(const QByteArray& request, const char* name) {
    // Matches the X-WSSE header at the start of a line, case-insensitively, and captures the
    // quoted value of `name` anywhere on that line: for Nonce="abc" it returns abc; an absent
    // header or attribute gives an empty string.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("\r\nX-WSSE: [^\r]*%1=\"([^\"]*)\"").arg(QLatin1String(name)),
                           QRegularExpression::CaseInsensitiveOption)
            .match(QString::fromLatin1(request));
    return m.captured(1).toStdString();
}
// Returns what lies between the end of the opening raw_data tag and its closing tag, or an empty
// array when any of the three markers is missing.
QByteArray picture(const QByteArray& request) {
    const qsizetype start = request.indexOf("<raw_data");
    const qsizetype open = request.indexOf('>', start);
    const qsizetype end = request.indexOf("</raw_data>", open);
    // For <raw_data mode="x">QUJD</raw_data>, `open` is the tag's '>', and mid takes the four
    // bytes QUJD up to the closing tag.
    return start < 0 || open < 0 || end < 0 ? QByteArray() : request.mid(open + 1, end - open - 1);
}

// Each test gets its own devserver with an empty store, the app pointed at it, both introductions
// marked as seen so their alerts never mix with the upload alerts, and every URL the app asks to
// open recorded in opened_.
class UploadFlow : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The store folder has to exist before the devserver is started on it.
        ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("store")));
        storePath_ = dir_.filePath(QStringLiteral("store"));
        store(SettingsKeys::kHasFinishedIntroduction, true);
        store(SettingsKeys::kHasFinishedSaveIntroduction, true);
        devserver_ = std::make_unique<DevServerProcess>(storePath_);
        // A failed assertion here ends the test before launch, with the reason given.
        ASSERT_FALSE(devserver_->baseUrl().isEmpty()) << "photoshare-devserver did not start";
        pointAt(devserver_->baseUrl());
        // The handler reports success without opening anything, so Get App can be checked by what
        // it asked to open.
        setOpenURLHandler([this](const QUrl& url) {
            opened_.append(url);
            return true;
        });
    }
    // The devserver is stopped last, after the app's own fixture teardown.
    void TearDown() override {
        setOpenURLHandler({});
        AppFixture::TearDown();
        devserver_.reset();
    }
    // Takes a picture with the camera button (the camera is up after launch) and waits for its save.
    void shoot() {
        // After a cancel or an earlier shot the camera is down, so the camera button brings it up
        // first.
        if (!controller_->picker()) click(controller_->cameraButton());
        ASSERT_NE(controller_->picker(), nullptr);
        QSignalSpy saved(controller_, &PlumeoViewControllerBase::saveFinished);
        picker_->setPicture(imageFromQImage(gradientPicture(640, 480)));
        ASSERT_TRUE(picker_->takePicture());
        // The save signal may already have come during takePicture, before wait starts; a
        // non-empty spy counts as saved too.
        ASSERT_TRUE(saved.wait(20000) || !saved.isEmpty());
        ASSERT_FALSE(controller_->getImage().isNull());
    }
    void cancelCamera() {
        picker_->cancel();
        ASSERT_TRUE(waitUntil([&] { return controller_->picker() == nullptr; }, 2000));
    }

    // The app reads its API base from settings, so each test can point it at the devserver, a
    // loopback peer or a dead port.
    static void pointAt(const QString& apiBase) { store(SettingsKeys::kPhotoShareApiBase, apiBase); }
    // The titles the service's gallery lists, newest first (read as a visitor would, over HTTP).
    QStringList stored() const {
        // A plain HTTP GET over a blocking socket; Connection: close makes the server end the
        // stream, which ends the read loop, as do 5 seconds without data.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, devserver_->port());
        // A recognisable entry in place of titles, so a comparison with the expected list fails
        // visibly rather than matching an empty gallery.
        if (!socket.waitForConnected(5000)) return {QStringLiteral("(no gallery)")};
        socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        QByteArray page;
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
            page += socket.readAll();
        // Takes any bytes that came in with the close.
        page += socket.readAll();
        QStringList titles;
        // Lazy, so each match stops at the first <br> after its figcaption and yields one title
        // per picture.
        const QRegularExpression caption(QStringLiteral("<figcaption>(.*?)<br>"));
        for (auto it = caption.globalMatch(QString::fromUtf8(page)); it.hasNext();)
            titles.append(it.next().captured(1));
        return titles;
    }

    // Waits for exactly one alert and returns it (null when none came).
    static AlertView* waitForAlert(int ms = 20000) {
        // Null both on timeout and when more than one alert is up, so an unexpected extra alert
        // fails the caller's check.
        if (!waitUntil([] { return !alerts().isEmpty(); }, ms)) return nullptr;
        return alerts().size() == 1 ? alerts().first() : nullptr;
    }
    // Clicks the first button with that title; the assertions return only from this helper, so
    // callers go on after a failure.
    static void press(AlertView* alert, const QString& button) {
        ASSERT_NE(alert, nullptr);
        for (int i = 0; i < alert->numberOfButtons(); ++i)
            if (alert->buttonTitleAtIndex(i) == button)
                return QTest::mouseClick(alert->buttonAtIndex(i), Qt::LeftButton);
        FAIL() << "no button " << button.toStdString() << " on " << alert->title().toStdString();
    }
    static QStringList buttonTitles(const AlertView* alert) {
        QStringList titles;
        for (int i = 0; i < alert->numberOfButtons(); ++i) titles.append(alert->buttonTitleAtIndex(i));
        return titles;
    }
    // The flow has ended: the dialog is gone and the toolbar unlocked.
    bool flowEnded() const {
        // Both must hold: the uploader dialog is gone and the camera button is usable again.
        return controller_->uploaderViewController() == nullptr && controller_->cameraButton()->isEnabled();
    }

    QString storePath_;
    std::unique_ptr<DevServerProcess> devserver_;
    QList<QUrl> opened_;
};

}  // namespace

TEST_F(UploadFlow, WithNoPictureTheNoticeEndsTheFlowAndNothingIsSent) {
    // Any request would be answered 201; the connection count at the end shows none was made.
    LoopbackServer peer(LoopbackServer::reply(201, "ok"));
    pointAt(peer.url(QString()));
    launch();
    // With the camera cancelled there is no picture, which leads to the no-picture notice.
    cancelCamera();
    click(controller_->uploadButton());
    AlertView* notice = waitForAlert();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->title(), QStringLiteral("Instruction"));
    EXPECT_EQ(notice->message(), kNoPictureMessage);
    EXPECT_EQ(buttonTitles(notice), QStringList{QStringLiteral("OK")});
    // The single OK button is the alert's cancel button.
    EXPECT_EQ(notice->cancelButtonIndex(), 0);
    EXPECT_TRUE(buttonsEnabled(false, false, false));
    EXPECT_EQ(controller_->uploaderViewController()->alertContext(),
              UploaderViewController::kNoPictureConfirmation);
    press(notice, QStringLiteral("OK"));
    EXPECT_TRUE(waitUntil([&] { return flowEnded(); }, 2000));
    EXPECT_TRUE(buttonsEnabled(true, true, true));
    EXPECT_EQ(peer.connections, 0);
    // An empty variant: the first-upload flag was never written.
    EXPECT_EQ(onDisk(SettingsKeys::kHasFinishedFirstUpload), QVariant());
}

// Consent before every upload until the first success, across a cancel, a refusal and a transport
// failure; the first success stores the flag before its alert; later uploads show no alert at all;
// the upload button stays disabled after a success until a new picture has been taken.
TEST_F(UploadFlow, ConsentUntilTheFirstSuccessThenNoAlertsAtAll) {
    launch();
    shoot();
    // Clicks upload and checks that the one alert up is the consent alert; unlike the notice, it
    // has no cancel button index although it offers Cancel.
    auto askConsent = [&]() -> AlertView* {
        click(controller_->uploadButton());
        AlertView* consent = waitForAlert();
        if (!consent) return nullptr;
        EXPECT_EQ(consent->title(), QStringLiteral("Instruction"));
        EXPECT_EQ(consent->message(), kConsentMessage);
        EXPECT_EQ(buttonTitles(consent), (QStringList{QStringLiteral("Upload"), QStringLiteral("Cancel")}));
        EXPECT_EQ(consent->cancelButtonIndex(), -1);
        EXPECT_TRUE(buttonsEnabled(false, false, false));
        return consent;
    };

    // 1. Cancel at the consent alert: a failure, nothing sent.
    press(askConsent(), QStringLiteral("Cancel"));
    EXPECT_TRUE(waitUntil([&] { return flowEnded(); }, 2000));
    EXPECT_TRUE(buttonsEnabled(true, true, true));

    // 2. A refusal (500 with a reason) and a peer that is not there: the error alert, the reason on a
    //    line of its own when the service gave one; Cancel hides the panel and unlocks the toolbar.
    quint16 deadPort;
    {
        // The probe takes a free port and releases it at the end of the block, so a connection to
        // that port finds no listener: a transport failure with no reason from the service.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        deadPort = probe.serverPort();
    }
    LoopbackServer refusing(
        LoopbackServer::reply(500, "the disk is full\n", "Content-Type: text/plain; charset=utf-8\r\n"));
    struct Case {
        QString apiBase;
        QString reason;  // expected on the alert's last line; empty: no extra line
    };
    const Case cases[] = {{refusing.url(QString()), QStringLiteral("the disk is full")},
                          {QStringLiteral("http://127.0.0.1:%1").arg(deadPort), QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.apiBase.toStdString());
        pointAt(c.apiBase);
        press(askConsent(), QStringLiteral("Upload"));
        UploaderViewController* dialog = controller_->uploaderViewController();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        AlertView* error = waitForAlert();
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->title(), QStringLiteral("Connection Error"));
        EXPECT_EQ(buttonTitles(error), (QStringList{QStringLiteral("Retry"), QStringLiteral("Cancel")}));
        if (c.reason.isEmpty()) {
            EXPECT_EQ(error->message(), kErrorMessage);
        } else {
            // The reason follows the base message after a newline: the text must start with the
            // message plus a newline and end with a line containing the reason.
            EXPECT_TRUE(error->message().startsWith(kErrorMessage + u'\n')) << error->message().toStdString();
            EXPECT_TRUE(error->message().section(u'\n', -1).contains(c.reason))
                << error->message().toStdString();
        }
        EXPECT_TRUE(dialog->isVisible()) << "the panel stays behind the error alert";
        // The spinner has stopped once the error alert is up.
        EXPECT_FALSE(dialog->indicator()->isAnimating());
        EXPECT_TRUE(buttonsEnabled(false, false, false));
        press(error, QStringLiteral("Cancel"));
        EXPECT_TRUE(waitUntil([&] { return flowEnded(); }, 2000));
        EXPECT_TRUE(buttonsEnabled(true, true, true));
        EXPECT_EQ(onDisk(SettingsKeys::kHasFinishedFirstUpload), QVariant());
    }
    // Only the refusing peer's own case reached it: the cancel at consent sent nothing, and the
    // dead port took no request.
    EXPECT_EQ(refusing.requests.size(), 1);

    // 3. Against the service: consent again, the busy panel, then the first success.
    pointAt(devserver_->baseUrl());
    press(askConsent(), QStringLiteral("Upload"));
    UploaderViewController* dialog = controller_->uploaderViewController();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->indicator()->isAnimating());
    EXPECT_EQ(dialog->parentWidget(), controller_);
    // Equal margins on both sides of a 320-point-wide main view: a 200-wide dialog at x 60 gives
    // 60 * 2 + 200 = 320; the same holds for the 480-point height below.
    EXPECT_EQ(dialog->x() * 2 + dialog->width(), 320) << "centred on the main view";
    EXPECT_EQ(dialog->y() * 2 + dialog->height(), 480);
    AlertView* success = waitForAlert();
    ASSERT_NE(success, nullptr);
    EXPECT_EQ(onDisk(SettingsKeys::kHasFinishedFirstUpload), QVariant(true)) << "stored before the alert";
    EXPECT_EQ(success->title(), QStringLiteral("Instruction"));
    EXPECT_EQ(success->message(), kSuccessMessage);
    EXPECT_EQ(buttonTitles(success), (QStringList{QStringLiteral("Get App"), QStringLiteral("Close")}));
    EXPECT_FALSE(dialog->isVisible());
    // The devserver's gallery now lists this one upload under the caption the app sends.
    EXPECT_EQ(stored(), QStringList{QStringLiteral("by Plumeo")});
    press(success, QStringLiteral("Close"));
    EXPECT_TRUE(waitUntil([&] { return flowEnded(); }, 2000));
    // Uploading again needs a new picture; the other two toolbar buttons are usable.
    EXPECT_TRUE(buttonsEnabled(true, false, true)) << "uploaded: the upload button stays disabled";
    EXPECT_TRUE(opened_.isEmpty());

    // 4. A new picture enables it again; this upload runs with no alert at all.
    shoot();
    EXPECT_TRUE(buttonsEnabled(true, true, true));
    click(controller_->uploadButton());
    bool sawAlert = false;
    // Polled until the flow ends; sawAlert keeps any alert seen at any poll, so one that came and
    // went between checks is recorded if a poll caught it.
    EXPECT_TRUE(waitUntil(
        [&] {
            sawAlert |= !alerts().isEmpty();
            return flowEnded();
        },
        20000));
    EXPECT_FALSE(sawAlert);
    // The gallery now holds both uploads.
    EXPECT_EQ(stored().size(), 2);
    EXPECT_TRUE(buttonsEnabled(true, false, true));
}

TEST_F(UploadFlow, RetryAfterARefusalSendsTheSamePictureWithANewHeaderAndTheServiceTakesIt) {
    // With a success already on record, no consent alert is shown and the upload starts at once.
    store(SettingsKeys::kHasFinishedFirstUpload, true);
    // Refuses the first request; hands every later one on to the devserver.
    LoopbackServer* self = nullptr;
    const quint16 servicePort = devserver_->port();
    LoopbackServer peer([&](QTcpSocket* socket) {
        // The list already holds the request being answered: a size of 1 means the first request,
        // which is refused; every later one is forwarded to the devserver's port.
        if (self->requests.size() == 1)
            LoopbackServer::reply(500, "try later")(socket);
        else
            forward(self->requests.last(), servicePort, socket);
    });
    self = &peer;
    pointAt(peer.url(QString()));
    launch();
    shoot();

    click(controller_->uploadButton());  // no consent: an upload has succeeded before
    AlertView* error = waitForAlert();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->title(), QStringLiteral("Connection Error"));
    press(error, QStringLiteral("Retry"));
    EXPECT_TRUE(controller_->uploaderViewController()->isVisible()) << "the busy panel again";
    EXPECT_TRUE(waitUntil([&] { return flowEnded(); }, 20000));
    EXPECT_TRUE(alerts().isEmpty());
    EXPECT_TRUE(buttonsEnabled(true, false, true)) << "the retry succeeded";

    // One refused request and one retry, and nothing else.
    ASSERT_EQ(peer.requests.size(), 2);
    const QByteArray& first = peer.requests[0];
    const QByteArray& retry = peer.requests[1];
    EXPECT_FALSE(picture(first).isEmpty());
    // The same picture bytes, while Created and Nonce both differ, so the authentication header is
    // built afresh for the retry.
    EXPECT_EQ(picture(first), picture(retry)) << "the same picture";
    EXPECT_FALSE(wsse(first, "Created").empty());
    EXPECT_NE(wsse(first, "Created"), wsse(retry, "Created"));
    EXPECT_NE(wsse(first, "Nonce"), wsse(retry, "Nonce"));
    EXPECT_EQ(stored(), QStringList{QStringLiteral("by Plumeo")}) << "the service accepted the retry";
}

TEST_F(UploadFlow, GetAppOpensTheConfiguredPageAndEndsTheFlowAsASuccess) {
    // A configured page is opened as given; with none configured, the devserver's base address
    // plus a slash, its gallery, is opened.
    const struct {
        QString configured;
        QString expected;
    } cases[] = {
        {QStringLiteral("https://photoshare.example/app"), QStringLiteral("https://photoshare.example/app")},
        {QString(), devserver_->baseUrl() + u'/'},  // the service's gallery
    };
    launch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        // An empty configured value is stored as an empty variant, the no-page case.
        store(SettingsKeys::kPhotoShareAppUrl, c.configured.isEmpty() ? QVariant() : QVariant(c.configured));
        // Clearing the flag each round brings back the consent alert and the success alert with
        // its Get App button.
        store(SettingsKeys::kHasFinishedFirstUpload, false);
        opened_.clear();
        // A new picture each round, since a successful upload leaves the upload button disabled
        // until one is taken.
        shoot();
        click(controller_->uploadButton());
        press(waitForAlert(), QStringLiteral("Upload"));
        AlertView* success = waitForAlert();
        ASSERT_NE(success, nullptr);
        ASSERT_EQ(success->title(), QStringLiteral("Instruction"));
        press(success, QStringLiteral("Get App"));
        // Exactly one URL was asked to be opened, and it is the expected one.
        EXPECT_EQ(opened_, QList<QUrl>{QUrl(c.expected)});
        EXPECT_TRUE(waitUntil([&] { return flowEnded(); }, 2000)) << "the toolbar is unlocked";
        EXPECT_TRUE(buttonsEnabled(true, false, true));
        EXPECT_TRUE(alerts().isEmpty());
    }
}

// An uploader that never reports, and a picture that cannot be encoded: both end in the error alert
// instead of a panel that spins for ever.
TEST_F(UploadFlow, AnUploadWithoutAnAnswerOrWithAnUnencodablePictureEndsInTheErrorAlert) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<UploaderBase>()> make;
    };
    const Case cases[] = {
        {"silent uploader", [] { return std::make_unique<UploaderBase>(); }},
        {"unencodable picture",
         [] {
             // Its prepare step always returns an error status, so the picture never gets as far
             // as a request.
             return std::make_unique<PhotoShareUploader>(
                 QStringLiteral("marvik-plumeo"), QStringLiteral("k2vq8r0xwzt5ndm4a"),
                 [](const Image&) -> Result<PhotoShareUploader::Prepared> {
                     return Status::error(QStringLiteral("the picture cannot be encoded as JPEG"));
                 });
         }},
    };
    launch();
    shoot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        click(controller_->uploadButton());
        AlertView* consent = waitForAlert();
        ASSERT_NE(consent, nullptr);
        UploaderViewController* dialog = controller_->uploaderViewController();
        // The uploader is swapped in while the consent alert is up, before Upload is pressed, so
        // this upload uses it; 500 ms bounds the wait for its outcome.
        dialog->setUploader(c.make());
        dialog->setOutcomeTimeout(std::chrono::milliseconds(500));
        press(consent, QStringLiteral("Upload"));
        // The spinner starts even though this uploader will give no result.
        EXPECT_TRUE(dialog->indicator()->isAnimating());
        // 10 seconds leaves ample room over the 500 ms outcome timeout.
        AlertView* error = waitForAlert(10000);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->title(), QStringLiteral("Connection Error"));
        EXPECT_EQ(error->message(), kErrorMessage);
        EXPECT_FALSE(dialog->indicator()->isAnimating());
        press(error, QStringLiteral("Cancel"));
        EXPECT_TRUE(waitUntil([&] { return flowEnded(); }, 2000));
        EXPECT_TRUE(buttonsEnabled(true, true, true));
    }
    // Neither case sent anything the service stored.
    EXPECT_TRUE(stored().isEmpty());
}
