#include "photoshare/PhotoShareUploader.h"

#include "imaging/ImageHelper.h"
#include "photoshare/PSAuthentication.h"
#include "platform/Log.h"

namespace {

// A short reason for a refused upload: the status line's phrase, and the first line of a plain-text
// body (an HTML body is not shown).
QString reasonFor(int32_t status, const HttpResponse& head, const QByteArray& body) {
    QString reason = QStringLiteral("HTTP %1").arg(status);
    if (!head.reasonPhrase.isEmpty()) reason += u' ' + QString::fromLatin1(head.reasonPhrase);
    if (head.value("Content-Type").toLower().startsWith("text/plain")) {
        const QString line = QString::fromUtf8(body.left(512)).section(u'\n', 0, 0).trimmed().left(200);
        if (!line.isEmpty()) reason += QStringLiteral(": ") + line;
    }
    return reason;
}

}  // namespace

Result<PhotoShareUploader::Prepared> PhotoShareUploader::prepare(const Image& image) {
    Prepared prepared;
    const Result<Image> scaled = ImageHelper::scaleAndRotateImage(image, kMaxResolution);
    if (!scaled) return scaled.status().prefixed(QStringLiteral("the picture cannot be read: "));
    prepared.picture = *scaled;
    const Result<QByteArray> jpeg = prepared.picture.jpegData(PSUploaderAddOn::kJpegQuality);
    if (!jpeg) return jpeg.status().prefixed(QStringLiteral("the picture cannot be encoded as JPEG: "));
    prepared.jpeg = *jpeg;
    return prepared;
}

PhotoShareUploader::PhotoShareUploader(const QString& applicationID, const QString& applicationKey,
                                       Preparer preparer)
    : applicationID_(applicationID), applicationKey_(applicationKey), preparer_(std::move(preparer)) {
    freshSecond_.setSingleShot(true);
    freshSecond_.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire early, inside the old second
    freshSecond_.callOnTimeout([this] { sendInAFreshSecond(); });
}

PhotoShareUploader::~PhotoShareUploader() = default;

void PhotoShareUploader::upload(const Image& image) {
    freshSecond_.stop();
    waiting_.reset();
    // A preparation still under way is dropped: it finishes on the worker, and its result goes nowhere.
    preparation_.cancel();
    const Status started = preparation_.post(
        std::function<Result<Prepared>(const Worker::Context&)>(
            [image, preparer = preparer_](const Worker::Context&) { return preparer(image); }),
        std::function<void(Result<Prepared>)>(
            [this](Result<Prepared> prepared) { send(std::move(prepared)); }));
    if (!started) send(started);
}

void PhotoShareUploader::send(Result<Prepared> prepared) {
    if (!prepared) {
        fail(UploadError::notSent(UploadError::CannotEncode, prepared.error()));
        return;
    }
    waiting_ = std::move(prepared).value();
    sendInAFreshSecond();
}

// Signs and sends the waiting picture once this second is not the one the last request was signed
// in; until then waits on the event loop (again, should the timer fire early).
void PhotoShareUploader::sendInAFreshSecond() {
    if (!waiting_) return;
    if (const qint64 wait = PSAuthentication::msUntilFreshSecond(); wait > 0) {
        freshSecond_.start(int(wait));
        return;
    }
    const Prepared prepared = std::move(*waiting_);
    waiting_.reset();
    start(prepared);
}

void PhotoShareUploader::start(const Prepared& prepared) {
    // The previous request has delivered its outcome by now (or is dropped with it, untold).
    Result<std::unique_ptr<PSUploaderAddOn>> made =
        PSUploaderAddOn::initwithID(applicationID_, applicationKey_, prepared.picture);
    if (!made) {
        uploader_.reset();
        fail(UploadError::notSent(UploadError::CannotSend, made.error()));
        return;
    }
    uploader_ = std::move(made).value();
    uploader_->setJpegData(prepared.jpeg);
    uploader_->setDelegate(this);
    uploader_->request().timeoutInterval = timeoutInterval_;
    if (title()) uploader_->setTitle(title());
    if (const Status started = uploader_->startUploading(); !started)
        fail(UploadError::notSent(UploadError::CannotSend, started.message()));
}

// Called from the event loop; the delegate may destroy us, so nothing follows the dispatch.
void PhotoShareUploader::fail(const UploadError& error) {
    plumeoLog(QStringLiteral("PhotoShareUploader onFailure status=%1").arg(-1));
    _dispatchFailure(error);
}

void PhotoShareUploader::onSuccess(const QByteArray& data, int32_t statusCode) {
    plumeoLog(QStringLiteral("PhotoShareUploader onSuccess status=%1").arg(statusCode));
    if (statusCode >= 200 && statusCode < 300) {
        _dispatchSuccess(data, statusCode);
    } else {
        _dispatchFailure(
            UploadError::badStatus(statusCode, reasonFor(statusCode, uploader_->responce(), data)));
    }
}

void PhotoShareUploader::onFailure(const HttpError& error) {
    plumeoLog(QStringLiteral("PhotoShareUploader onFailure status=%1").arg(uploader_->statusCode()));
    _dispatchFailure(UploadError::transferFailed(error));
}
