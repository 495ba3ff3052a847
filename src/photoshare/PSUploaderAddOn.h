// PSUploaderAddOn: one picture upload to the photo-share service. Made for an application ID, key
// and picture, it addresses <API base>/app/<ID>/upload and carries its "X-WSSE" header from its
// creation on (fixed then, Created included: see PSAuthentication for one request per WSSE second).
// startUploading posts a one-line Atom 0.3 entry:
//   <entry xmlns="http://purl.org/atom/ns#"><title>T</title><nickname>N</nickname>
//   <raw_data mode="base64" type="image/jpeg">JPEG at quality 0.5, Base64</raw_data></entry>
// (title and nickname XML-escaped, each left out when not set). Outcomes reach the DataOverHTTP
// delegate.
//
// Thread: main. Owns its picture, title and nickname.
#pragma once

#include "photoshare/PSUploader.h"
#include "platform/Image.h"

#include <memory>
#include <optional>

class PSUploaderAddOn : public PSUploader {
public:
    static constexpr const char* kAtomNamespace = "http://purl.org/atom/ns#";
    static constexpr float kJpegQuality = 0.5f;

    // Signs the request at once, or says why there is none: the upload address is not a usable
    // http address.
    static Result<std::unique_ptr<PSUploaderAddOn>> initwithID(const QString& applicationID,
                                                               const QString& key, const Image& image);

    // Builds the body anew and connects. Else, with nothing sent, why not: the picture cannot be
    // encoded as JPEG, or no connection could be made.
    Status startUploading() override;

    // The picture's JPEG, encoded beforehand (off the main thread): startUploading then sends these
    // bytes instead of encoding the picture itself.
    void setJpegData(QByteArray jpeg) { jpeg_ = std::move(jpeg); }

    // The Atom entry for `jpeg`, as startUploading sends it.
    QString bodyText(const QByteArray& jpeg) const;

    const std::optional<QString>& title() const { return title_; }
    void setTitle(std::optional<QString> title) { title_ = std::move(title); }
    const std::optional<QString>& nickname() const { return nickname_; }
    void setNickname(std::optional<QString> nickname) { nickname_ = std::move(nickname); }
    const Image& image() const { return image_; }
    // Size of the JPEG in the last body built (0 before any).
    qsizetype jpegSize() const { return jpegSize_; }

private:
    PSUploaderAddOn(const QString& url, const Image& image);

    Image image_;
    QByteArray jpeg_;  // prepared by the caller; empty: encode image_
    std::optional<QString> title_;
    std::optional<QString> nickname_;
    qsizetype jpegSize_ = 0;
};
