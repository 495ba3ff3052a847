#include "platform/multimedia/CameraImagePicker.h"

#include "platform/Log.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "platform/multimedia/CameraScreen.h"
#include "platform/widgets/AlertView.h"
#include "platform/widgets/QImageBridge.h"

#include <QCamera>
#include <QCameraDevice>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPushButton>
#include <QTimer>
#include <QVideoSink>
#include <algorithm>

CameraImagePicker::CameraImagePicker(QWidget* host) : ImagePickerController(host) {}

CameraImagePicker::~CameraImagePicker() { dismissSource(); }

CameraScreen* CameraImagePicker::cameraScreen() const { return screen_; }

AlertView* CameraImagePicker::alert() const { return alert_; }

void CameraImagePicker::presentSource(bool animated) {
    failed_ = false;
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull()) {
        showFileDialog(animated);
        return;
    }
    startCamera(device, animated);
}

void CameraImagePicker::dismissSource() {
    closeCamera();
    if (alert_) alert_->dismissWithClickedButtonIndex(-1);
    if (files_) files_->dismiss(false);
    // The camera screen is one of the base's screens: it goes with them.
}

void CameraImagePicker::startCamera(const QCameraDevice& device, bool animated) {
    device_ = device;
    sawFrame_ = false;
    auto* screen = new CameraScreen;
    screen_ = screen;
    connect(screen, &CameraScreen::shutterPressed, this, &CameraImagePicker::shutterPressed);
    connect(screen, &CameraScreen::cancelPressed, this, [this] {
        closeCamera();
        postCancelled();
    });
    connect(screen, &CameraScreen::choosePhotoPressed, this, [this] {
        stopCountdown();
        showFileDialog(true);
    });
    // The self-timer is remembered in the settings.
    screen->setSelfTimer(int(UserDefaults::standard().integerForKey(SettingsKeys::kCameraSelfTimer)));
    connect(screen, &CameraScreen::selfTimerChanged, this, [](int seconds) {
        UserDefaults& defaults = UserDefaults::standard();
        defaults.setObject(seconds, SettingsKeys::kCameraSelfTimer);
        if (const Status kept = defaults.synchronize(); !kept)
            plumeoLog(QStringLiteral("cannot keep the self-timer: ") + kept.message());
    });
    if (!showScreen(screen, animated)) return;

    session_ = new QMediaCaptureSession(this);
    camera_ = new QCamera(device, this);
    if (camera_->error() != QCamera::NoError) {  // set by the constructor, not signalled
        cameraFailed(camera_->errorString());
        return;
    }
    capture_ = new QImageCapture(this);
    // The largest still the camera gives (the pipeline shrinks it anyway: a larger source only
    // sharpens the result), and a viewfinder of about the screen's size.
    if (const QSize still = largestStill(device); still.isValid()) capture_->setResolution(still);
    if (const QCameraFormat format = viewfinderFormat(device, screen->size()); !format.isNull())
        camera_->setCameraFormat(format);
    // The sink and the capture go in before the camera: set on a session whose camera already runs,
    // the sink makes the pipeline pause, and it may then wait for its first frame forever.
    session_->setVideoSink(screen->videoSink());
    session_->setImageCapture(capture_);
    session_->setCamera(camera_);
    devices_ = new QMediaDevices(this);
    listedCopies_ = copiesListed(device_);

    connect(camera_, &QCamera::errorOccurred, this,
            [this](QCamera::Error, const QString& text) { cameraFailed(text); });
    connect(camera_, &QCamera::activeChanged, this, [this] { updateShutter(); });
    // The camera counts as started at its first frame: a camera may call itself active long before
    // it sends anything, or without ever sending anything.
    connect(screen->videoSink(), &QVideoSink::videoFrameChanged, this, [this] {
        if (sawFrame_ || !camera_) return;
        sawFrame_ = true;
        if (startTimer_) startTimer_->stop();
        updateShutter();
    });
    connect(capture_, &QImageCapture::readyForCaptureChanged, this, [this] { updateShutter(); });
    connect(capture_, &QImageCapture::errorOccurred, this,
            [this](int, QImageCapture::Error, const QString& text) { cameraFailed(text); });
    connect(capture_, &QImageCapture::imageCaptured, this, [this](int id, const QImage& picture) {
        if (id != pendingShot_) return;
        pendingShot_ = -1;
        if (picture.isNull()) {
            cameraFailed(tr("The camera gave no picture."));
            return;
        }
        closeCamera();
        postPicked(imageFromQImage(picture));
    });
    connect(devices_, &QMediaDevices::videoInputsChanged, this, [this] {
        if (!camera_) return;
        // The back-end may list a camera more than once, and keep a stale copy after an unplug: the
        // camera in use is gone when fewer copies of it are listed than before.
        const int copies = copiesListed(device_);
        if (copies < listedCopies_) {
            cameraFailed(tr("The camera was disconnected."));
            return;
        }
        listedCopies_ = copies;
    });
    startTimer_ = new QTimer(this);
    startTimer_->setSingleShot(true);
    connect(startTimer_, &QTimer::timeout, this, [this] {
        if (camera_ && !sawFrame_) cameraFailed(tr("The camera did not start."));
    });
    startTimer_->start(kStartTimeoutMs);
    camera_->start();
}

int CameraImagePicker::copiesListed(const QCameraDevice& device) {
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    return int(std::count_if(inputs.begin(), inputs.end(),
                             [&](const QCameraDevice& d) { return d.id() == device.id(); }));
}

QSize CameraImagePicker::largestStill(const QCameraDevice& device) {
    QSize best;
    for (const QSize& size : device.photoResolutions())
        if (qint64(size.width()) * size.height() > qint64(best.width()) * best.height()) best = size;
    return best;
}

QCameraFormat CameraImagePicker::viewfinderFormat(const QCameraDevice& device, QSize screen) {
    // The smallest format that still covers the screen; failing that, the largest there is. At equal
    // size, the higher frame rate.
    const auto covers = [&](const QCameraFormat& f) {
        const QSize r = f.resolution();
        return r.width() >= screen.width() && r.height() >= screen.height();
    };
    const auto area = [](const QCameraFormat& f) {
        return qint64(f.resolution().width()) * f.resolution().height();
    };
    QCameraFormat best;
    for (const QCameraFormat& f : device.videoFormats()) {
        if (best.isNull()) {
            best = f;
            continue;
        }
        const bool fCovers = covers(f), bestCovers = covers(best);
        if (fCovers != bestCovers) {
            if (fCovers) best = f;
        } else if (area(f) != area(best)) {
            if ((area(f) < area(best)) == fCovers) best = f;
        } else if (f.maxFrameRate() > best.maxFrameRate()) {
            best = f;
        }
    }
    return best;
}

void CameraImagePicker::closeCamera() {
    stopCountdown();
    pendingShot_ = -1;
    sawFrame_ = false;
    // We may be inside a handler of any of these: they go from the event loop.
    for (QObject* object : std::initializer_list<QObject*>{startTimer_, devices_, capture_, session_}) {
        if (!object) continue;
        object->disconnect(this);
        object->deleteLater();
    }
    if (camera_) {
        camera_->disconnect(this);
        camera_->stop();
        camera_->deleteLater();
    }
    startTimer_ = nullptr;
    devices_ = nullptr;
    capture_ = nullptr;
    session_ = nullptr;
    camera_ = nullptr;
    updateShutter();
}

void CameraImagePicker::shutter() { shutterPressed(); }

bool CameraImagePicker::isCountingDown() const { return !countdown_.isNull(); }

bool CameraImagePicker::escape() {
    if (!countdown_) return false;
    stopCountdown();
    return true;
}

// The shutter: with the self-timer on, starts the countdown (or stops the one running); else shoots.
void CameraImagePicker::shutterPressed() {
    if (countdown_) {
        stopCountdown();
        return;
    }
    const int seconds = screen_ ? screen_->selfTimer() : 0;
    if (seconds <= 0 || !screen_ || !screen_->shutterButton()->isEnabled()) {
        shoot();
        return;
    }
    countdownLeft_ = seconds;
    screen_->showCountdown(countdownLeft_);
    countdown_ = new QTimer(this);
    countdown_->setTimerType(Qt::PreciseTimer);
    connect(countdown_, &QTimer::timeout, this, [this] {
        if (--countdownLeft_ > 0) {
            if (screen_) screen_->showCountdown(countdownLeft_);
            return;
        }
        stopCountdown();
        shoot();
    });
    countdown_->start(1000);
}

void CameraImagePicker::stopCountdown() {
    if (countdown_) {
        countdown_->stop();
        countdown_->deleteLater();
        countdown_ = nullptr;
    }
    countdownLeft_ = 0;
    if (screen_) screen_->showCountdown(0);
}

void CameraImagePicker::shoot() {
    if (!capture_ || !sawFrame_ || pendingShot_ != -1 || !capture_->isReadyForCapture()) return;
    pendingShot_ = capture_->capture();
    if (pendingShot_ == -1) {
        cameraFailed(capture_->errorString());
        return;
    }
    updateShutter();
}

void CameraImagePicker::updateShutter() {
    if (screen_)
        screen_->setShutterEnabled(camera_ && sawFrame_ && capture_ && capture_->isReadyForCapture() &&
                                   pendingShot_ == -1);
}

void CameraImagePicker::cameraFailed(const QString& reason) {
    if (failed_ || !isPresented()) return;
    failed_ = true;
    plumeoLog(QStringLiteral("camera failed: ") + reason);
    closeCamera();
    if (screen_) screen_->hide();
    const bool dialogUp = files_ && files_->isPresented();
    const QString text = reason.isEmpty() ? tr("The camera cannot be used.") : reason;
    alert_ = new AlertView(
        tr("Camera Unavailable"),
        dialogUp ? text : text + QStringLiteral("\n\n") + tr("You can choose a photo from a file instead."),
        tr("OK"), {}, host()->window());
    connect(alert_, &AlertView::didDismissWithButtonIndex, this, [this, dialogUp] {
        if (isPresented() && !dialogUp) showFileDialog(false);
    });
    alert_->show();
}

void CameraImagePicker::showFileDialog(bool animated) {
    if (!files_) {
        files_ = std::make_unique<FileImagePicker>(host());
        files_->setDelegate(this);
    }
    files_->present(animated);
}

void CameraImagePicker::didFinishPickingImage(ImagePickerController*, const Image& image) {
    files_->dismiss(false);
    closeCamera();
    postPicked(image);
}

void CameraImagePicker::imagePickerControllerDidCancel(ImagePickerController*) {
    files_->dismiss(false);
    // Back to the live camera when it still runs; otherwise the picker is cancelled.
    if (!camera_) postCancelled();
}

void CameraImagePicker::willShowViewController(ImagePickerController*, QWidget* screen, bool animated) {
    tellWillShow(screen, animated);
}
