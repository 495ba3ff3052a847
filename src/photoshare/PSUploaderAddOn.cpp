/*
 * Builds and starts one picture upload. initwithID takes the upload address from PSAuthentication
 * and accepts it only as an absolute http or https URL with a host. It then creates the uploader,
 * signs it at once and sets POST. startUploading uses the JPEG bytes handed in by setJpegData, or
 * encodes the picture if there are none. It wraps them in the Atom entry from bodyText, sets that
 * as the body and connects.
 */
#include "photoshare/PSUploaderAddOn.h"

#include "photoshare/Base64Encoder.h"
#include "photoshare/PSAuthentication.h"
#include "platform/Log.h"

PSUploaderAddOn::PSUploaderAddOn(const QString& url, const Image& image) : PSUploader(url), image_(image) {}

Result<std::unique_ptr<PSUploaderAddOn>> PSUploaderAddOn::initwithID(const QString& applicationID,
                                                                     const QString& key, const Image& image) {
    const QString url = PSAuthentication::urlAddonUpload(applicationID);
    plumeoLog(QStringLiteral("url=%1").arg(url));
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return Status::error(QStringLiteral("the upload address is not an http address: '%1'").arg(url));
    std::unique_ptr<PSUploaderAddOn> addOn(new PSUploaderAddOn(url, image));
    // Signing happens at creation, so the WSSE Created time is the moment of initwithID, not of
    // startUploading.
    PSAuthentication::authenticateHTTP(addOn.get(), key);
    addOn->request().method = "POST";
    return addOn;
}

QString PSUploaderAddOn::bodyText(const QByteArray& jpeg) const {
    const QString picture = QStringLiteral("<raw_data mode=\"base64\" type=\"image/jpeg\">%1</raw_data>")
                                .arg(Base64Encoder::encodeData(jpeg));
    // An unset title leaves the element out, but a set, empty one still emits "<title></title>".
    const QString titleElement =
        title_ ? QStringLiteral("<title>%1</title>").arg(encodeXML(*title_)) : QString();
    const QString nicknameElement =
        nickname_ ? QStringLiteral("<nickname>%1</nickname>").arg(encodeXML(*nickname_)) : QString();
    return QStringLiteral("<entry xmlns=\"%1\">").arg(QLatin1String(kAtomNamespace)) + titleElement +
           nicknameElement + picture + QStringLiteral("</entry>");
}

Status PSUploaderAddOn::startUploading() {
    // Encoded already (off the main thread) when the uploader prepared it; else here.
    const Result<QByteArray> jpeg =
        jpeg_.isEmpty() ? image_.jpegData(kJpegQuality) : Result<QByteArray>(jpeg_);
    if (!jpeg) {
        plumeoLog(
            QStringLiteral("PSUploaderAddOn: the picture cannot be encoded as JPEG: %1").arg(jpeg.error()));
        return jpeg.status().prefixed(QStringLiteral("the picture cannot be encoded as JPEG: "));
    }
    // Set only once encoding has succeeded, so a failed attempt keeps the previous size.
    jpegSize_ = jpeg->size();
    const QString body = bodyText(*jpeg);
    plumeoLog(QStringLiteral("postBody=%1").arg(body));
    setBody(body.toUtf8());
    const Result<HttpConnection*> connection = connect();
    // Success is reported as an empty Status; the later outcome arrives through the delegate.
    return connection ? Status() : connection.status();
}
