// Between our pixels (Bitmap, Image) and Qt's QImage, for the code that shows pictures in a window or
// takes them from Qt (the camera). The processing code never sees a QImage.
//
// Thread: any.
#pragma once

#include "platform/Bitmap.h"
#include "platform/Image.h"

#include <QImage>

// A QImage (RGBA8888 premultiplied) over the bitmap's pixels, without a copy. The QImage and every
// copy of it keep the pixels alive. Null for a null bitmap.
QImage toQImage(const Bitmap& bitmap);

// `image`'s pixels as a new bitmap, converted to RGBA8888 premultiplied. Null when `image` is null or
// the memory cannot be had.
Bitmap toBitmap(const QImage& image);

// A picture holding a copy of `image`'s pixels (see toBitmap). Null when `image` is.
Image imageFromQImage(const QImage& image, ImageOrientation orientation = ImageOrientation::Up);
