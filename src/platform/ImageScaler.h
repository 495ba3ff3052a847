// ImageScaler: resizing RGBA8888 premultiplied pixels — shrinking by area averaging (each output pixel
// is the mean of the source area it covers), enlarging by linear interpolation, each axis on its
// own — and conversion of decoded pictures to that format.
//
// These run on the calling thread only (Qt's own scaling and conversion hand large pictures to its
// thread pool), so a picture's work stays on its processor's thread.
//
// Thread: any; no shared state.
#pragma once

#include <QImage>

namespace ImageScaler {

// `src` (RGBA8888 premultiplied) resized to width × height. Null when memory cannot be had.
QImage resize(const QImage& src, int width, int height);

// `image` as RGBA8888 premultiplied; the common decoder outputs are converted here, the rest by Qt.
QImage toRgbaPremultiplied(const QImage& image);

}  // namespace ImageScaler
