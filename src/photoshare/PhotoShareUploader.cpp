#include "photoshare/PhotoShareUploader.h"

#include "imaging/ImageHelper.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QMetaObject>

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

PhotoShareUploader::PhotoShareUploader(const QString& applicationID, const QString& applicationKey)
    : applicationID_(applicationID), applicationKey_(applicationKey) {}

PhotoShareUploader::~PhotoShareUploader() = default;

void PhotoShareUploader::upload(const Image& image) {
    const Result<Image> scaled = ImageHelper::scaleAndRotateImage(image, kMaxResolution);
    if (!scaled) {
        failLater(HttpError{HttpError::CannotEncode, -1,
                            QStringLiteral("the picture cannot be read: %1").arg(scaled.error())});
        return;
    }
    // The previous request has delivered its outcome by now (or is dropped with it, untold).
    uploader_ = PSUploaderAddOn::initwithID(applicationID_, applicationKey_, *scaled);
    if (!uploader_) {
        failLater(
            HttpError{HttpError::BadURL, -1, QStringLiteral("the upload address is not an http address")});
        return;
    }
    uploader_->setDelegate(this);
    uploader_->request().timeoutInterval = timeoutInterval_;
    if (title()) uploader_->setTitle(title());
    if (!uploader_->startUploading()) failLater(uploader_->lastError());
}

void PhotoShareUploader::failLater(const HttpError& error) {
    plumeoLog(QStringLiteral("PhotoShareUploader onFailure status=%1").arg(-1));
    // Told from the event loop, as every other outcome is, never from inside upload().
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [token = std::weak_ptr<int>(alive_), this, error] {
            if (!token.expired()) _dispatchFailure(error);
        },
        Qt::QueuedConnection);
}

void PhotoShareUploader::onSuccess(const QByteArray& data, int32_t statusCode) {
    plumeoLog(QStringLiteral("PhotoShareUploader onSuccess status=%1").arg(statusCode));
    if (statusCode >= 200 && statusCode < 300) {
        _dispatchSuccess(data, statusCode);
    } else {
        _dispatchFailure(
            HttpError{HttpError::BadStatus, statusCode, reasonFor(statusCode, uploader_->responce(), data)});
    }
}

void PhotoShareUploader::onFailure(const HttpError& error) {
    plumeoLog(QStringLiteral("PhotoShareUploader onFailure status=%1").arg(uploader_->statusCode()));
    _dispatchFailure(error);
}
