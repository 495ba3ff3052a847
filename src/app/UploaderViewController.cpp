/*
 * Runs one upload as the user sees it. upload() picks one of three paths: the no-picture notice,
 * the consent alert, or upload2 at once. upload2 shows the busy panel, marks the upload in flight,
 * arms the watchdog and hands the picture to the uploader. The outcome arrives in onSuccess or
 * onFailure, and the watchdog calls onFailure itself when no outcome comes. endUpload lets only
 * the first of these through. Every alert goes through showAlert, which records _alertContext, and
 * each answer comes back to alertView, which acts according to that context.
 */
#include "app/UploaderViewController.h"

#include "app/ActivityIndicatorView.h"
#include "app/PlumeoSetting.h"
#include "app/PlumeoViewControllerBase.h"
#include "photoshare/PSAuthentication.h"
#include "platform/Log.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "platform/widgets/AlertView.h"
#include "platform/widgets/OpenURL.h"
#include "ui_UploaderView.h"

namespace {

const QString kInstruction = QStringLiteral("Instruction");

// A reason from the network as one line of at most 300 characters: control, format (bidi) and
// line-separator characters become spaces.
QString oneLine(const QString& text) {
    QString line;
    for (QChar c : text) {
        const QChar::Category category = c.category();
        const bool odd = category == QChar::Other_Control || category == QChar::Other_Format ||
                         category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
        line += odd ? QChar(u' ') : c;
    }
    line = line.simplified();
    if (line.size() > 300) line = line.left(299) + u'\u2026';
    return line;
}

}  // namespace

UploaderViewController::UploaderViewController(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::UploaderView>()), watchdog_(this) {
    ui_->setupUi(this);
    setAttribute(Qt::WA_StyledBackground);
    watchdog_.setSingleShot(true);
    connect(&watchdog_, &QTimer::timeout, this, [this] {
        // An outcome may already have ended the upload. inFlight_ keeps a late timeout from
        // reporting a second outcome.
        if (!inFlight_) return;
        // The uploader broke its promise of an outcome: whatever it says later is not heard.
        if (uploader_) uploader_->setDelegate(nullptr);
        // With the default 75000 ms, the reason reads "no outcome within 75 s".
        onFailure(UploadError::transferFailed(
            HttpError{HttpError::TimedOut, -1,
                      QStringLiteral("no outcome within %1 s").arg(outcomeTimeout_.count() / 1000.0)}));
    });
    // viewDidLoad: centred on the 320 x 480 main view, hidden until an upload runs.
    move(160 - width() / 2, 240 - height() / 2);
    hide();
}

UploaderViewController::~UploaderViewController() = default;

ActivityIndicatorView* UploaderViewController::indicator() const { return ui_->indicator; }

void UploaderViewController::upload() {
    if (plumeo_->getImage().isNull()) {
        showNoPictureConfirmation();
    } else if (plumeo_->setting()->getHasFinishedFirstUpload()) {
        upload2();
    } else {
        showUploadConfirmation();
    }
}

void UploaderViewController::upload2() {
    // Re-attaching the delegate undoes the watchdog's setDelegate(nullptr), so a retry hears its
    // uploader again.
    if (uploader_) uploader_->setDelegate(this);
    show();
    raise();
    ui_->indicator->startAnimating();
    inFlight_ = true;
    watchdog_.start(outcomeTimeout_);
    if (!uploader_) {
        // Without an uploader, the failure is reported from the event loop, not from inside
        // upload2. The caller, which may be alertView, has returned before the error alert shows,
        // and onFailure still finds inFlight_ set.
        QTimer::singleShot(0, this, [this] {
            onFailure(UploadError::notSent(UploadError::CannotSend, QStringLiteral("no uploader")));
        });
        return;
    }
    uploader_->upload(plumeo_->getImage());
}

bool UploaderViewController::endUpload() {
    // Both outcome callbacks and the watchdog pass through here. Only the first one after upload2
    // gets true; later ones are dropped.
    if (!inFlight_) return false;
    inFlight_ = false;
    watchdog_.stop();
    return true;
}

void UploaderViewController::onSuccess(const QByteArray&, int32_t) {
    if (!endUpload()) return;
    hide();
    ui_->indicator->stopAnimating();
    plumeo_->playAlertSound();
    // Once a first upload has succeeded, only the workflow controller is told. The first time, the
    // success alert shows and stores the flag.
    if (plumeo_->setting()->getHasFinishedFirstUpload())
        plumeo_->onUploadSuccess();
    else
        showUploadSuccessConfirmation();
}

void UploaderViewController::onFailure(const UploadError& error) {
    plumeoLog(QStringLiteral("UpoaderViewController.onFailure"));
    if (!endUpload()) return;
    plumeoLog(QStringLiteral("upload failed: %1").arg(error.reason));
    ui_->indicator->stopAnimating();  // the panel stays up behind the alert
    // Only a refusal carries the service's own words; a transport failure has none to show.
    errorReason_ = error.code == UploadError::BadStatus ? oneLine(error.reason) : QString();
    showUploadErrorConfirmation();
}

void UploaderViewController::showUploadConfirmation() {
    showAlert(
        kUploadConfirmation, kInstruction,
        QStringLiteral("Now we got new feature!\n\nYou can upload pictures to PhotoShare, online "
                       "photosharing service. Do you want to uplaod this photo?\n\nNotice:\n The device "
                       "ID will be sent to the server as the user identifier."),
        {}, {QStringLiteral("Upload"), QStringLiteral("Cancel")});
}

void UploaderViewController::showUploadSuccessConfirmation() {
    // upload2 is also reached after this flag is set, so the check is repeated here rather than
    // relying on the caller.
    if (plumeo_->setting()->getHasFinishedFirstUpload()) {
        plumeo_->onUploadSuccess();
        return;
    }
    // Stored before the alert shows: leaving the app at the alert still counts the upload as done.
    plumeo_->setting()->setHasFinishedFirstUpload(true);
    showAlert(
        kUploadSuccessConfirmation, kInstruction,
        QStringLiteral("Image has been uploaded!\nDownload Free app PhotoShare from appStore. Share pics "
                       "with your friends. Enjoy :-) "),
        {}, {QStringLiteral("Get App"), QStringLiteral("Close")});
}

void UploaderViewController::showUploadErrorConfirmation() {
    QString message = QStringLiteral("Failed to connect to the server.\nPlease try again later.");
    // With errorReason_ "quota exceeded", the alert reads the two fixed lines followed by "quota
    // exceeded" on a third line.
    if (!errorReason_.isEmpty()) message += u'\n' + errorReason_;
    showAlert(kUploadErrorConfirmation, QStringLiteral("Connection Error"), message, {},
              {QStringLiteral("Retry"), QStringLiteral("Cancel")});
}

void UploaderViewController::showNoPictureConfirmation() {
    showAlert(kNoPictureConfirmation, kInstruction,
              QStringLiteral("To upload your image,\nfirst you need to take a photo."), QStringLiteral("OK"),
              {});
}

void UploaderViewController::showAlert(int32_t context, const QString& title, const QString& message,
                                       const QString& cancelButtonTitle,
                                       const QStringList& otherButtonTitles) {
    _alertContext = context;
    // The alert is parented to the workflow controller's window when it has one, otherwise to the
    // controller widget itself.
    QWidget* host = plumeo_->window() ? plumeo_->window() : static_cast<QWidget*>(plumeo_);
    auto* alert = new AlertView(title, message, cancelButtonTitle, otherButtonTitles, host);
    alert_ = alert;
    connect(alert, &AlertView::didDismissWithButtonIndex, this,
            [this, alert](int buttonIndex) { alertView(alert, buttonIndex); });
    alert->show();
}

void UploaderViewController::alertView(AlertView* alertView, int buttonIndex) {
    // alert_ is cleared only when the answered alert is the recorded one, so a newer alert stays
    // recorded.
    if (alertView == alert_) alert_ = nullptr;
    // _alertContext belongs to the alert shown last. It matches the answered alert as long as only
    // one is up.
    switch (_alertContext) {
        case kUploadConfirmation:
            if (buttonIndex == 0)
                upload2();
            else
                plumeo_->onUploadFailuar();
            break;
        case kUploadSuccessConfirmation:
            // The app keeps running after the page opens: the flow ends here either way.
            if (buttonIndex == 0) openURL();
            plumeo_->onUploadSuccess();
            break;
        case kUploadErrorConfirmation:
            if (buttonIndex == 0) {
                upload2();
            } else {
                // Retry leaves the panel up (upload2 shows it anyway). Cancel hides it, because
                // onFailure left it showing behind the alert.
                hide();
                plumeo_->onUploadFailuar();
            }
            break;
        case kNoPictureConfirmation:
            plumeo_->onUploadFailuar();
            break;
        default:
            break;
    }
}

QUrl UploaderViewController::appURL() {
    const QString configured =
        UserDefaults::standard().stringForKey(SettingsKeys::kPhotoShareAppUrl).trimmed();
    // A configured value takes precedence. StrictMode makes a malformed text yield an invalid URL
    // rather than a guessed one.
    if (!configured.isEmpty()) return QUrl(configured, QUrl::StrictMode);
    return QUrl(PSAuthentication::apiBase() + u'/', QUrl::StrictMode);
}

void UploaderViewController::openURL() {
    const QUrl url = appURL();
    // A page that cannot be opened is only logged. alertView still ends the flow with
    // onUploadSuccess.
    if (!::openURL(url))
        plumeoLog(QStringLiteral("Cannot open the PhotoShare page '%1'").arg(url.toString()));
}
