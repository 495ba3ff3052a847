// Helpers shared by the tests: waiting on the main event loop, temporary folders, small pictures.
#pragma once

#include "platform/widgets/QImageBridge.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QTemporaryDir>
#include <functional>

// Runs the main event loop until `done` holds or `ms` pass; returns whether it held. Objects whose
// deletion was deferred (deleteLater) are deleted on the way, as a running event loop would.
inline bool waitUntil(const std::function<bool()>& done, int ms = 20000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// An opaque picture whose every pixel differs from its neighbours: red follows x, green follows y,
// blue is a mix, so any turn, mirror or shift shows.
inline QImage gradientPicture(int w, int h) {
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y,
                                QColor((x * 255) / std::max(1, w - 1), (y * 255) / std::max(1, h - 1),
                                       ((x + 2 * y) * 37) % 256));
    return image;
}

// A picture's pixels (see Image::pixels) as a QImage, for comparing with Qt's own.
inline Result<QImage> qimagePixels(const Image& image, int minWidth = 0, int minHeight = 0) {
    const Result<Bitmap> pixels = image.pixels(minWidth, minHeight);
    if (!pixels) return pixels.status();
    return toQImage(*pixels);
}
