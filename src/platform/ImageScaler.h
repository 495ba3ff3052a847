// ImageScaler: shrinking RGBA8888 premultiplied pixels by area averaging (each output pixel is the
// mean of the source area it covers), and conversion of decoded pictures to that format.
//
// These run on the calling thread only (Qt's own scaling and conversion hand large pictures to its
// thread pool), so a picture's work stays on its processor's thread.
//
// Thread: any; no shared state.
#pragma once

#include <QImage>

namespace ImageScaler {

// `src` (RGBA8888 premultiplied) shrunk to width × height (each at most the source's). Null when
// memory cannot be had.
QImage shrink(const QImage& src, int width, int height);

// `image` as RGBA8888 premultiplied; the common decoder outputs are converted here, the rest by Qt.
QImage toRgbaPremultiplied(const QImage& image);

}  // namespace ImageScaler
