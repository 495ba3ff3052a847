/*
 * Paints an Image stood upright according to its orientation, fitted inside the widget with its
 * aspect ratio kept and centred. The upright, scaled picture is cached as a pixmap at device
 * resolution and rebuilt only when its size or pixel ratio changes or a new image is set. A
 * picture that cannot be decoded marks the view unreadable, so later paints draw nothing until
 * setImage. Opacity goes through Fade.
 */
#include "platform/widgets/ImageView.h"

#include "platform/ImageScaler.h"
#include "platform/widgets/Fade.h"
#include "platform/widgets/QImageBridge.h"

#include <QPainter>
#include <QTransform>
#include <cmath>

namespace {

// These four orientations store the picture with width and height swapped relative to how it
// stands upright.
bool turnsSideways(ImageOrientation o) {
    return o == ImageOrientation::Left || o == ImageOrientation::Right ||
           o == ImageOrientation::LeftMirrored || o == ImageOrientation::RightMirrored;
}

// The transform that stands a stored picture upright (QImage::transformed moves it back to the
// origin by itself).
QTransform uprightTransform(ImageOrientation o) {
    switch (o) {
        case ImageOrientation::Up:
            return {};
        case ImageOrientation::Down:
            return QTransform().rotate(180);
        case ImageOrientation::Left:
            return QTransform().rotate(-90);
        case ImageOrientation::Right:
            return QTransform().rotate(90);
        case ImageOrientation::UpMirrored:
            return QTransform::fromScale(-1, 1);
        case ImageOrientation::DownMirrored:
            return QTransform::fromScale(1, -1);
        case ImageOrientation::LeftMirrored:  // transpose
            // The transpose maps (x, y) to (y, x), a mirror across the main diagonal.
            return QTransform(0, 1, 1, 0, 0, 0);
        case ImageOrientation::RightMirrored:  // transverse
            // The transverse maps (x, y) to (-y, -x), a mirror across the other diagonal.
            return QTransform(0, -1, -1, 0, 0, 0);
    }
    return {};
}

}  // namespace

ImageView::ImageView(QWidget* parent) : QWidget(parent) {}

void ImageView::setImage(const Image& image) {
    image_ = image;
    // Clearing the cache and the unreadable flag makes the next paint decode the new image.
    cache_ = QPixmap();
    unreadable_ = false;
    update();
}

double ImageView::alpha() const { return Fade::alpha(this); }

void ImageView::setAlpha(double alpha) { Fade::setAlpha(this, alpha); }

QPropertyAnimation* ImageView::fadeTo(double to) { return Fade::animateAlpha(this, to); }

QSize ImageView::uprightSize() const {
    if (image_.isNull()) return {};
    // For example a 4000x3000 stored picture with orientation Left stands 3000x4000.
    return turnsSideways(image_.orientation()) ? QSize(image_.height(), image_.width())
                                               : QSize(image_.width(), image_.height());
}

QRectF ImageView::pictureRect() const {
    const QSize picture = uprightSize();
    if (picture.isEmpty() || width() <= 0 || height() <= 0) return {};
    // A 3000x4000 picture in a 300x300 view fits to 225x300, placed at x = 37.5.
    const QSizeF fitted = QSizeF(picture).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void ImageView::paintEvent(QPaintEvent*) {
    const QRectF target = pictureRect();
    if (target.isEmpty() || unreadable_) return;
    const double dpr = devicePixelRatioF();
    // Device pixels, at least 1 each way: 225x300 at a pixel ratio of 2 asks for 450x600.
    const QSize device(std::max(1, int(std::lround(target.width() * dpr))),
                       std::max(1, int(std::lround(target.height() * dpr))));
    if (cache_.isNull() || cache_.size() != device || cache_.devicePixelRatio() != dpr) {
        const bool sideways = turnsSideways(image_.orientation());
        // Pixels are asked for at the stored orientation's size, swapped when sideways, so after
        // standing upright they already match the device size; a failed read falls back to an
        // empty Bitmap.
        const QImage stored = toQImage(image_
                                           .pixels(sideways ? device.height() : device.width(),
                                                   sideways ? device.width() : device.height())
                                           .valueOr(Bitmap()));
        if (stored.isNull()) {
            unreadable_ = true;  // an encoded picture that cannot be decoded: do not try at every paint
            return;
        }
        QImage upright = image_.orientation() == ImageOrientation::Up
                             ? stored
                             : stored.transformed(uprightTransform(image_.orientation()))
                                   .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        // The scaler runs only when the upright picture is not already the device size.
        QImage scaled =
            upright.size() == device
                ? upright
                : toQImage(ImageScaler::resize(toBitmap(upright), device.width(), device.height()));
        if (scaled.isNull()) {
            unreadable_ = true;
            return;
        }
        cache_ = QPixmap::fromImage(scaled);
        // With the pixel ratio set, the pixmap draws at the target's logical size.
        cache_.setDevicePixelRatio(dpr);
    }
    QPainter painter(this);
    painter.drawPixmap(target.topLeft(), cache_);
}
