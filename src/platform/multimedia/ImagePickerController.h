// ImagePickerController: the camera picker. A picker is presented over a host widget (the window's
// content), shows its screens over it, and tells its delegate what came of it: a picture, or that the
// user cancelled. Three sources stand behind the one interface:
//   CameraImagePicker    the live camera when one is connected, else (and when it fails, or on
//                        "Choose Photo…") the open-photo dialog;
//   FileImagePicker      the open-photo dialog alone;
//   ScriptedImagePicker  a given file or Image, handed over when asked (tests, --shoot FILE).
//
// Order of the delegate's messages: willShowViewController before each screen shows (from inside
// the picker); didFinishPickingImage or imagePickerControllerDidCancel once per outcome, always from
// the event loop (never from inside a call into the picker), so the delegate may dismiss or delete
// the picker there. Nothing is told after dismiss().
//
// Creating a picker does no multimedia work; devices are asked for only by present() (and by
// isSourceTypeAvailable).
//
// Thread: main. The caller owns the picker; the host must outlive it. The picker's screens are
// children of the host (or dialogs over its window) and go with dismiss() or the picker's deletion.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "platform/Image.h"
#include "platform/multimedia/ImagePickerDelegate.h"

class ImagePickerController : public QObject {
    Q_OBJECT
public:
    enum class SourceType { PhotoFile, Camera };

    explicit ImagePickerController(QWidget* host);
    ~ImagePickerController() override;

    // Whether the source can be used now. For the camera this asks the multimedia back-end for its
    // video inputs: call it only when about to present.
    static bool isSourceTypeAvailable(SourceType source);
    // Makes isSourceTypeAvailable(Camera) answer `available` (tests); nullopt asks the back-end again.
    static void setCameraAvailableForTesting(std::optional<bool> available);

    void setDelegate(ImagePickerDelegate* delegate) { delegate_ = delegate; }
    ImagePickerDelegate* delegate() const { return delegate_; }
    QWidget* host() const { return host_; }

    // Shows the picker's first screen; returns at once. Presenting a picker that is up does nothing.
    void present(bool animated);
    // Takes every screen down (and closes the camera). Tells the delegate nothing.
    void dismiss(bool animated);
    bool isPresented() const { return presented_; }
    // The shutter pressed from the keyboard (Space, Return) while the picker is up: a picker with a
    // shutter takes the picture when it can; others do nothing.
    virtual void shutter() {}
    // Esc while the picker is up: true when the picker took it for something of its own (a
    // countdown to stop); false when it means Cancel.
    virtual bool escape() { return false; }

protected:
    virtual void presentSource(bool animated) = 0;
    virtual void dismissSource() = 0;

    // Lays `screen` over the host (following its size), tells the delegate, then shows it.
    // False when the picker was dismissed meanwhile.
    bool showScreen(QWidget* screen, bool animated);
    // Tells the delegate, which may dismiss or delete the picker: false when the picker is gone or
    // down, so the caller must return at once.
    bool tellWillShow(QWidget* screen, bool animated);
    // Queued for the event loop; dropped if the picker is dismissed or deleted first.
    void postPicked(const Image& image);
    void postCancelled();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* const host_;
    ImagePickerDelegate* delegate_ = nullptr;
    QList<QPointer<QWidget>> screens_;  // laid over the host, kept at its size
    bool presented_ = false;
    quint64 presentation_ = 0;  // which presentation a posted outcome belongs to
};
