// PhotoShareUploader: uploads pictures to the photo-share service. Each upload() brings the picture
// upright and within 480 pixels, makes one PSUploaderAddOn for it (replacing the previous one) and
// starts it. Outcome at the delegate, exactly one per upload():
//   2xx reply                                  -> onSuccess(body, status)
//   any other reply (3xx, 4xx, 5xx)            -> onFailure(BadStatus, status, reason)
//   transport failure, time-out                -> onFailure(the connection's error)
//   picture unreadable or not JPEG-encodable,
//   or no connection could be made              -> onFailure, delivered from the event loop
//
// Thread: main. Owns the current request; the delegate is not owned. The delegate may call upload()
// again from inside an outcome (a retry).
#pragma once

#include "photoshare/DataOverHTTPDelegate.h"
#include "photoshare/PSUploaderAddOn.h"
#include "photoshare/UploaderBase.h"

#include <memory>

class PhotoShareUploader : public UploaderBase, private DataOverHTTPDelegate {
public:
    static constexpr unsigned kMaxResolution = 480;

    PhotoShareUploader(const QString& applicationID, const QString& applicationKey);
    ~PhotoShareUploader() override;

    void upload(const Image& image) override;

    const QString& applicationID() const { return applicationID_; }
    void setApplicationID(const QString& id) { applicationID_ = id; }
    const QString& applicationKey() const { return applicationKey_; }
    void setApplicationKey(const QString& key) { applicationKey_ = key; }
    // The request of the current or last upload; null before the first.
    PSUploaderAddOn* uploader() const { return uploader_.get(); }
    // Time-out of each exchange, seconds (default 60).
    void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }

private:
    void onSuccess(const QByteArray& data, int32_t statusCode) override;
    void onFailure(const HttpError& error) override;
    void failLater(const HttpError& error);

    std::unique_ptr<PSUploaderAddOn> uploader_;
    QString applicationID_;
    QString applicationKey_;
    double timeoutInterval_ = DataOverHTTP::kTimeoutInterval;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
