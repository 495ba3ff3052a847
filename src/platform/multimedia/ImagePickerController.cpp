/*
 * Holds what every picker source shares. present and dismiss ignore repeats, and each of them
 * bumps presentation_, a counter that marks older queued work as stale. showScreen and
 * tellWillShow lay screens over the host and tell the delegate first; postPicked and postCancelled
 * queue outcomes for the event loop. The host's event filter keeps the screens laid over it at its
 * size.
 */
#include "platform/multimedia/ImagePickerController.h"

#include <QCameraDevice>
#include <QEvent>
#include <QMediaDevices>

ImagePickerController::ImagePickerController(QWidget* host) : host_(host) {
    Q_ASSERT(host);
    // Watching the host is how eventFilter learns of its resizes.
    host_->installEventFilter(this);
}

ImagePickerController::~ImagePickerController() {
    // Subclasses take their own screens down in their destructors; these are what is left.
    for (const QPointer<QWidget>& screen : screens_)
        if (screen) screen->deleteLater();
}

namespace {
std::optional<bool> g_cameraForTesting;
}  // namespace

void ImagePickerController::setCameraAvailableForTesting(std::optional<bool> available) {
    g_cameraForTesting = available;
}

bool ImagePickerController::isSourceTypeAvailable(SourceType source) {
    switch (source) {
        case SourceType::PhotoFile:
            return true;
        case SourceType::Camera:
            // The test override wins when set; the back-end is asked only without one.
            return g_cameraForTesting ? *g_cameraForTesting : !QMediaDevices::videoInputs().isEmpty();
    }
    return false;
}

void ImagePickerController::present(bool animated) {
    if (presented_) return;
    presented_ = true;
    // Both present and dismiss bump the counter. Example: an outcome posted at 1, then dismiss (2)
    // and present again (3) before it runs: it sees 3≠1 and is dropped.
    ++presentation_;
    presentSource(animated);
}

void ImagePickerController::dismiss(bool) {
    if (!presented_) return;
    presented_ = false;
    ++presentation_;
    dismissSource();
    for (const QPointer<QWidget>& screen : screens_) {
        if (!screen) continue;
        screen->hide();
        screen->deleteLater();  // we may be inside one of its handlers
    }
    screens_.clear();
}

bool ImagePickerController::showScreen(QWidget* screen, bool animated) {
    // Kept hidden while it is moved onto the host and while the delegate is told.
    screen->hide();
    screen->setParent(host_);
    screen->setGeometry(host_->rect());
    // Listed before the delegate runs, so a dismiss from inside willShowViewController takes this
    // screen down too.
    screens_.append(screen);
    if (!tellWillShow(screen, animated)) return false;
    screen->show();
    screen->raise();
    return true;
}

bool ImagePickerController::tellWillShow(QWidget* screen, bool animated) {
    // The QPointer reads null if the delegate deletes the picker, so it is checked before any
    // member is read.
    const QPointer<ImagePickerController> self(this);
    const quint64 presentation = presentation_;
    if (delegate_) delegate_->willShowViewController(this, screen, animated);
    return self && presented_ && presentation_ == presentation;
}

void ImagePickerController::postPicked(const Image& image) {
    const quint64 presentation = presentation_;
    QMetaObject::invokeMethod(
        this,
        [this, image, presentation] {
            if (presented_ && presentation_ == presentation && delegate_)
                delegate_->didFinishPickingImage(this, image);
        },
        Qt::QueuedConnection);
}

void ImagePickerController::postCancelled() {
    const quint64 presentation = presentation_;
    QMetaObject::invokeMethod(
        this,
        [this, presentation] {
            if (presented_ && presentation_ == presentation && delegate_)
                delegate_->imagePickerControllerDidCancel(this);
        },
        Qt::QueuedConnection);
}

bool ImagePickerController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Resize)
        for (const QPointer<QWidget>& screen : screens_)
            if (screen && screen->parentWidget() == host_) screen->setGeometry(host_->rect());
    return QObject::eventFilter(watched, event);
}
