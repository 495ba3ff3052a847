/*
 * Stands in for a camera picker by laying a plain black screen with a "Taking the picture…" label
 * over the host through the base controller's showScreen. takePicture hands over the stored Image
 * or, when none is set, the picture read from the stored path, through postPicked. With
 * shootOnPresent set, presentation queues one takePicture on the event loop and cancels if it
 * fails.
 */
#include "platform/multimedia/ScriptedImagePicker.h"

#include "platform/Log.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

ScriptedImagePicker::ScriptedImagePicker(QWidget* host) : ImagePickerController(host) {}

ScriptedImagePicker::~ScriptedImagePicker() = default;

// A path and an Image exclude each other: setting one clears the other, so takePicture reads the
// file only when no Image is held.
void ScriptedImagePicker::setPicture(const QString& path) {
    path_ = path;
    image_ = Image();
}

void ScriptedImagePicker::setPicture(const Image& image) {
    image_ = image;
    path_.clear();
}

void ScriptedImagePicker::presentSource(bool animated) {
    auto* screen = new QWidget;
    screen->setObjectName(QStringLiteral("scriptedPickerScreen"));
    screen->setAttribute(Qt::WA_StyledBackground);
    screen->setStyleSheet(
        QStringLiteral("QWidget#scriptedPickerScreen { background: black; } QLabel { color: #ccc; }"));
    auto* layout = new QVBoxLayout(screen);
    auto* label = new QLabel(tr("Taking the picture\u2026"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    // screen_ is a QPointer, so it reads null again should the base delete the screen.
    screen_ = screen;
    // When the screen cannot be shown, no shot is queued.
    if (!showScreen(screen, animated)) return;
    if (shootOnPresent_) {
        // The zero-delay timer lets presentSource return first; the picker may be dismissed before
        // it fires, hence the isPresented check.
        QTimer::singleShot(0, this, [this] {
            if (!isPresented()) return;
            const Status shot = takePicture();
            if (!shot) {
                plumeoLog(shot.message());
                cancel();
            }
        });
    }
}

void ScriptedImagePicker::dismissSource() { screen_ = nullptr; }  // the base takes the screen down

Status ScriptedImagePicker::takePicture() {
    if (!isPresented()) return Status::error(QStringLiteral("the picker is not up"));
    Image picture = image_;
    if (picture.isNull()) {
        if (path_.isEmpty()) return Status::error(QStringLiteral("no picture to hand over"));
        const Result<Image> read = Image::fromFile(path_);
        // For example, an unreadable path "a.png" yields the read error prefixed with "cannot read
        // a.png: ".
        if (!read) return read.status().prefixed(QStringLiteral("cannot read %1: ").arg(path_));
        picture = *read;
    }
    postPicked(picture);
    return Status::success();
}

void ScriptedImagePicker::cancel() {
    if (isPresented()) postCancelled();
}
