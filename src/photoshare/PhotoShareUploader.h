// PhotoShareUploader: uploads pictures to the photo-share service. Each upload() has the picture
// brought upright and within 480 pixels and encoded as a JPEG (quality 0.5) on a worker thread, then,
// back on the main thread, makes one PSUploaderAddOn for it (replacing the previous one) and starts
// it. The request is signed in a second of its own (see PSAuthentication): when the last request
// of this device was signed in the present second, the uploader first waits for the next on its
// event loop (at most two seconds), so a retry is never refused as a replay.
// Outcome at the delegate, exactly one per upload(), always from the event loop (never from
// inside upload()):
//   2xx reply                                  -> onSuccess(body, status)
//   any other reply (3xx, 4xx, 5xx)            -> onFailure(BadStatus, status, reason)
//   transport failure, time-out                -> onFailure(Transfer, the connection's error)
//   picture unreadable or not JPEG-encodable   -> onFailure(CannotEncode)
//   no request could be made                   -> onFailure(CannotSend, its reason)
// (The one exception to "from the event loop": when no thread can be had for the preparation, the
// failure comes at once, from inside upload().)
//
// Thread: main, except the preparation (decode, scale, encode), which runs on the uploader's Worker,
// so upload() returns at once and the event loop keeps running meanwhile. A second upload() while
// one is still being prepared replaces it (the first is dropped untold), and the destructor drops it
// (waiting for the worker to finish the preparation it is in): nothing of a dropped preparation
// reaches the delegate or the network. The same holds for a prepared picture still waiting for a
// fresh second.
//
// Owns the current request and the worker; the delegate is not owned. The delegate may call upload()
// again from inside an outcome (a retry), or destroy the uploader.
#pragma once

#include "photoshare/DataOverHTTPDelegate.h"
#include "photoshare/PSUploaderAddOn.h"
#include "photoshare/UploaderBase.h"
#include "platform/Status.h"
#include "platform/Worker.h"

#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class PhotoShareUploader : public UploaderBase, private DataOverHTTPDelegate {
public:
    static constexpr unsigned kMaxResolution = 480;

    // A picture ready to be sent: upright, within 480 pixels, and its JPEG.
    struct Prepared {
        Image picture;
        QByteArray jpeg;
    };
    // The preparation step. Runs on the worker thread; it must not touch the uploader.
    using Preparer = std::function<Result<Prepared>(const Image&)>;
    // The product's preparation: upright within kMaxResolution, JPEG at PSUploaderAddOn::kJpegQuality.
    static Result<Prepared> prepare(const Image& image);

    // `preparer` stands in for prepare() (tests make it slow).
    PhotoShareUploader(const QString& applicationID, const QString& applicationKey,
                       Preparer preparer = &PhotoShareUploader::prepare);
    ~PhotoShareUploader() override;

    void upload(const Image& image) override;

    // The request of the current or last upload; null before the first has been prepared.
    PSUploaderAddOn* uploader() const { return uploader_.get(); }
    // Time-out of each exchange, seconds (default 60).
    void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }

private:
    void send(Result<Prepared> prepared);
    void sendInAFreshSecond();
    void start(const Prepared& prepared);
    void fail(const UploadError& error);
    void onSuccess(const QByteArray& data, int32_t statusCode) override;
    void onFailure(const HttpError& error) override;

    std::unique_ptr<PSUploaderAddOn> uploader_;
    QString applicationID_;
    QString applicationKey_;
    double timeoutInterval_ = DataOverHTTP::kTimeoutInterval;
    Preparer preparer_;
    std::optional<Prepared> waiting_;  // prepared, waiting for a fresh second
    QTimer freshSecond_;
    Worker preparation_{"plumeo-upload"};  // last: it goes first, before what its outcome would use
};
