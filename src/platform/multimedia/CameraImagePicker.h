// CameraImagePicker: the app's picker. present() looks for cameras: with one, it opens the default
// camera and shows a CameraScreen (live, mirrored viewfinder; the picture taken is as the camera
// sees it, not mirrored); without one it opens the photo dialog (FileImagePicker) instead.
//
// The viewfinder uses a camera format of about the screen's size, the still the camera's largest.
// The camera counts as started at its first frame: the shutter is enabled from then on.
//
// On the camera screen: the shutter (or Space and Return) takes the picture (the camera is closed at
// once and the picture handed over); with the self-timer on (3 or 10 s, remembered in the settings)
// it starts a countdown that takes the picture at zero, and the shutter again or Esc stops it.
// Cancel cancels, "Choose Photo…" opens the photo dialog over the live
// screen (its Cancel goes back to the camera). When the camera cannot be used (busy, refused, unplugged, it
// does send a frame within kStartTimeoutMs, or a shot fails), the camera is closed and one alert says why;
// its OK opens the photo dialog, whose Cancel then cancels the picker.
//
// The camera is open only while the picker is up. Thread: main. See ImagePickerController for
// ownership and the order of the delegate's messages.
#pragma once

#include "platform/multimedia/FileImagePicker.h"
#include "platform/multimedia/ImagePickerController.h"

#include <QCameraDevice>
#include <QCameraFormat>
#include <QPointer>
#include <memory>

class AlertView;
class CameraScreen;
class QCamera;
class QImageCapture;
class QMediaCaptureSession;
class QMediaDevices;
class QTimer;

class CameraImagePicker : public ImagePickerController, private ImagePickerDelegate {
    Q_OBJECT
public:
    static constexpr int kStartTimeoutMs = 10000;

    explicit CameraImagePicker(QWidget* host);
    ~CameraImagePicker() override;

    // While up: the camera screen (nullptr when the camera is not in use), the photo dialog's picker
    // (nullptr until it is first needed), the alert about a failed camera.
    CameraScreen* cameraScreen() const;
    FileImagePicker* filePicker() const { return files_.get(); }
    AlertView* alert() const;

    // The camera cannot be used: closes it, says why in one alert, then offers the photo dialog.
    // Later failures of the same presentation are not shown again.
    void cameraFailed(const QString& reason);

    void shutter() override;
    // Esc stops a running self-timer countdown (true); otherwise it is the picker's Cancel (false).
    bool escape() override;
    // The countdown under way, if any (tests).
    bool isCountingDown() const;

    // How many times the back-end lists `device` (matched by id).
    static int copiesListed(const QCameraDevice& device);
    // The camera's largest still; invalid when it names none.
    static QSize largestStill(const QCameraDevice& device);
    // The viewfinder's format for a screen of `screen` points: the smallest that covers it (else the
    // largest), the higher frame rate at equal size. Null when the camera names none.
    static QCameraFormat viewfinderFormat(const QCameraDevice& device, QSize screen);

protected:
    void presentSource(bool animated) override;
    void dismissSource() override;

private:
    void startCamera(const QCameraDevice& device, bool animated);
    void closeCamera();
    void shutterPressed();
    void stopCountdown();
    void shoot();
    void showFileDialog(bool animated);
    void updateShutter();

    // The photo dialog's messages, handed on as this picker's own.
    void didFinishPickingImage(ImagePickerController* picker, const Image& image) override;
    void imagePickerControllerDidCancel(ImagePickerController* picker) override;
    void willShowViewController(ImagePickerController* picker, QWidget* screen, bool animated) override;

    std::unique_ptr<FileImagePicker> files_;
    QPointer<CameraScreen> screen_;
    QPointer<AlertView> alert_;
    // The capture session, while the camera is open (children of this picker).
    QCameraDevice device_;
    QPointer<QMediaCaptureSession> session_;
    QPointer<QCamera> camera_;
    QPointer<QImageCapture> capture_;
    QPointer<QMediaDevices> devices_;
    QPointer<QTimer> startTimer_;
    QPointer<QTimer> countdown_;  // the self-timer's seconds, while one counts down
    int countdownLeft_ = 0;
    int pendingShot_ = -1;
    int listedCopies_ = 0;   // copies of the camera in use the back-end listed last
    bool sawFrame_ = false;  // the camera in use has sent a frame
    bool failed_ = false;
};
