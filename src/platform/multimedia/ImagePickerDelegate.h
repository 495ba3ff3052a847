// ImagePickerDelegate: what an ImagePickerController tells the one who presented it.
//
// Thread: main. The picker borrows its delegate (never owns it): unset it, or delete the picker,
// before the delegate goes.
#pragma once

#include "platform/Image.h"

class ImagePickerController;
class QWidget;

class ImagePickerDelegate {
public:
    virtual ~ImagePickerDelegate() = default;

    // A picture was taken or chosen (never a null Image). The picker stays up until dismissed.
    virtual void didFinishPickingImage(ImagePickerController* picker, const Image& image) = 0;
    // The user backed out. The picker stays up until dismissed.
    virtual void imagePickerControllerDidCancel(ImagePickerController* picker) = 0;
    // One of the picker's screens (a widget over the host, or a dialog) is about to be shown: it is
    // built and laid out but not yet visible. Called from inside the picker; do not delete the picker
    // here.
    virtual void willShowViewController(ImagePickerController*, QWidget* /*screen*/, bool /*animated*/) {}
};
