// UploaderViewController: the user's side of one upload from the main screen. upload() checks that
// there is a picture, asks for consent until an upload has once succeeded, shows the busy panel (this
// widget: a spinning indicator, centred on the 320 x 480 main view) while the uploader works, tells
// the result in alerts, offers a retry after a failure and, after the first success ever, the
// photo-share app's page. Each flow ends with exactly one of onUploadSuccess / onUploadFailuar to the
// workflow controller, which then lets this controller go.
//
// Alerts (drawn over the window; `_alertContext` says which one is up) and what their buttons do:
//   0 consent        "Upload" -> upload2              "Cancel" -> failure
//   1 first success  "Get App" -> open the page, then success      "Close" -> success
//   2 error          "Retry" -> upload2 (a new request)            "Cancel" -> hide, failure
//   3 no picture     "OK" -> failure
// The uploader's outcome rule decides what counts as success (a 2xx reply); a refusal shows the
// error alert with the service's reason on a line of its own. Every upload2 ends in an outcome: the
// uploader promises one, and a watchdog (outcomeTimeout) turns silence into a failure. A retry
// carries a new WSSE Created time and nonce: the uploader signs each request in a second of its own
// (PSAuthentication), so the service never refuses a retry as a replay.
//
// Thread: main, every operation; the uploader's outcomes arrive on the main thread.
//
// Ownership: this widget is a child of the workflow controller's view (its parent), which deletes it.
// It owns its uploader. The workflow controller (`plumeo`) is not owned and must outlive it. Alerts
// belong to the window they cover; an alert's answer after this controller is gone reaches nobody.
#pragma once

#include "photoshare/UploaderBase.h"
#include "photoshare/UploaderDelegate.h"
#include "platform/widgets/AlertView.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <memory>

class ActivityIndicatorView;
class PlumeoViewControllerBase;
namespace Ui {
class UploaderView;
}

class UploaderViewController : public QWidget, public UploaderDelegate {
    Q_OBJECT
public:
    // Values of _alertContext.
    static constexpr int32_t kUploadConfirmation = 0;
    static constexpr int32_t kUploadSuccessConfirmation = 1;
    static constexpr int32_t kUploadErrorConfirmation = 2;
    static constexpr int32_t kNoPictureConfirmation = 3;
    // Longest wait for an outcome: the transfer's own 60 s time-out, the preparation and the
    // uploader's wait for a fresh WSSE second.
    static constexpr std::chrono::milliseconds kOutcomeTimeout{75000};

    // Loads the panel (layout "UploaderView"), centres it at (160, 240) in `parent` and hides it.
    explicit UploaderViewController(QWidget* parent = nullptr);
    ~UploaderViewController() override;

    void setPlumeo(PlumeoViewControllerBase* plumeo) { plumeo_ = plumeo; }
    PlumeoViewControllerBase* plumeo() const { return plumeo_; }
    // Replaces the uploader (not while an upload runs).
    void setUploader(std::unique_ptr<UploaderBase> uploader) { uploader_ = std::move(uploader); }
    UploaderBase* uploader() const { return uploader_.get(); }

    // Starts the flow: the no-picture notice, the consent alert, or the upload at once.
    void upload();
    // Sends the workflow controller's picture (read anew each time) with the busy panel up.
    void upload2();

    void onSuccess(const QByteArray& data, int32_t statusCode) override;
    void onFailure(const UploadError& error) override;

    void showUploadConfirmation();
    void showUploadSuccessConfirmation();
    void showUploadErrorConfirmation();
    void showNoPictureConfirmation();
    // Opens the photo-share app's page (appURL()).
    void openURL();
    // An alert of this controller was answered with button `buttonIndex`.
    void alertView(AlertView* alertView, int buttonIndex);

    // The photo-share app's page: the user default "photoshare_app_url", else the gallery ("/") of
    // the service's API base.
    static QUrl appURL();

    int32_t alertContext() const { return _alertContext; }
    // The alert of this controller that is up, if any.
    AlertView* alert() const { return alert_; }
    ActivityIndicatorView* indicator() const;
    // Between upload2 and its outcome.
    bool isUploading() const { return inFlight_; }
    void setOutcomeTimeout(std::chrono::milliseconds timeout) { outcomeTimeout_ = timeout; }

private:
    // Leaves the uploading state; false when there was none (an outcome nobody waits for).
    bool endUpload();
    void showAlert(int32_t context, const QString& title, const QString& message,
                   const QString& cancelButtonTitle, const QStringList& otherButtonTitles);

    std::unique_ptr<Ui::UploaderView> ui_;
    std::unique_ptr<UploaderBase> uploader_;
    PlumeoViewControllerBase* plumeo_ = nullptr;
    int32_t _alertContext = 0;
    QPointer<AlertView> alert_;
    QString errorReason_;  // the service's reason for the last refusal, one line
    bool inFlight_ = false;
    std::chrono::milliseconds outcomeTimeout_ = kOutcomeTimeout;
    QTimer watchdog_;
};
