// ScriptedImagePicker: a picker source that stands in for the camera in tests and for --shoot FILE.
// Presented, it lays a plain screen (object name "scriptedPickerScreen") over the host; then, when
// asked, it hands over the picture it was given (a file, read through Image::fromFile, or an Image)
// or cancels. With shootOnPresent it takes the picture by itself as soon as it is up (from the event
// loop); a picture that cannot be had then is logged and the picker cancels instead.
//
// Thread: main. See ImagePickerController for ownership and the order of the delegate's messages.
#pragma once

#include "platform/Status.h"
#include "platform/multimedia/ImagePickerController.h"

#include <QPointer>

class ScriptedImagePicker : public ImagePickerController {
    Q_OBJECT
public:
    explicit ScriptedImagePicker(QWidget* host);
    ~ScriptedImagePicker() override;

    void setPicture(const QString& path);
    void setPicture(const Image& image);
    void setShootOnPresent(bool shoot) { shootOnPresent_ = shoot; }

    // Hands the picture over (the delegate hears of it from the event loop). Fails, telling nothing,
    // when the picker is not up, has no picture, or the file cannot be read.
    Status takePicture();
    // The user backs out (told from the event loop). Nothing when the picker is not up.
    void cancel();

    // The screen while the picker is up; nullptr otherwise.
    QWidget* screen() const { return screen_; }

protected:
    void presentSource(bool animated) override;
    void dismissSource() override;

private:
    QString path_;
    Image image_;
    bool shootOnPresent_ = false;
    QPointer<QWidget> screen_;
};
