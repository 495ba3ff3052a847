// ImageView: shows one picture (an Image, upright whatever its stored orientation), scaled to fit
// the widget and centred, kept sharp on HiDPI screens (the picture is scaled to the device pixels it
// covers, once per size). Nothing is drawn while it holds no picture. `alpha` is the view's opacity
// (see Fade): set it, or fade it with fadeTo. An encoded Image is decoded (at the smallest scale that
// covers the view) when first painted; one that cannot be decoded shows nothing.
//
// Thread: main. The view holds a reference to the Image it shows (so to its pixels) until another is
// set; image() hands back that same Image.
#pragma once

#include "platform/Image.h"

#include <QPixmap>
#include <QWidget>

class QPropertyAnimation;

class ImageView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double alpha READ alpha WRITE setAlpha)
public:
    explicit ImageView(QWidget* parent = nullptr);

    // A null Image empties the view.
    void setImage(const Image& image);
    const Image& image() const { return image_; }

    double alpha() const;
    void setAlpha(double alpha);
    // Fades from the present alpha to `to` over 0.5 s, ease-out (Fade::animateAlpha).
    QPropertyAnimation* fadeTo(double to);

    // Where the picture lies inside the view (empty without one); in the view's coordinates.
    QRectF pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize uprightSize() const;

    Image image_;
    QPixmap cache_;  // the picture at the size last painted, in device pixels
    bool unreadable_ = false;
};
