// FileImagePicker: the open-photo dialog as a picker source. It opens a window-modal QFileDialog over
// the host's window for one JPEG or PNG picture, starting in the folder a picture was last chosen
// from (kept in UserDefaults::standard() under SettingsKeys::kLastPhotoFolder, written through at
// once; the Pictures folder, else the home folder, when none is kept or it has gone).
//
// A chosen file is read through Image::fromFile (the header now, the pixels later). A file that
// cannot be read gives an alert with the reason, and the dialog comes back; the delegate hears only
// of a picture that could be read, or of the cancel.
//
// Thread: main. See ImagePickerController for ownership and the order of the delegate's messages.
#pragma once

#include "platform/multimedia/ImagePickerController.h"

#include <QPointer>

class AlertView;
class QFileDialog;

class FileImagePicker : public ImagePickerController {
    Q_OBJECT
public:
    explicit FileImagePicker(QWidget* host);
    ~FileImagePicker() override;

    // The platform's own dialog where it has one (the default), else Qt's. Tests use Qt's.
    void setUseNativeDialog(bool native) { native_ = native; }

    // The dialog while it is open (tests select a file in it and accept it); nullptr otherwise.
    QFileDialog* dialog() const;
    // The alert about an unreadable file while it is up; nullptr otherwise.
    AlertView* alert() const;

    // Where the dialog opens: the kept folder when it still exists, else Pictures, else home.
    static QString startFolder();

protected:
    void presentSource(bool animated) override;
    void dismissSource() override;

private:
    void openDialog(bool animated);
    void dialogFinished(int result);

    QPointer<QFileDialog> dialog_;
    QPointer<AlertView> alert_;
    bool native_ = true;
};
