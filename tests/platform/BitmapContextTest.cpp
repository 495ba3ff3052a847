#include "platform/BitmapContext.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

// Separable blend formulas for opaque colours, in 0..255.
double blend(BlendMode mode, double s, double d) {
    switch (mode) {
        case BlendMode::Normal:
            return s;
        case BlendMode::Multiply:
            return s * d / 255.0;
        case BlendMode::Screen:
            return s + d - s * d / 255.0;
        case BlendMode::Overlay:
            return d < 128 ? 2 * s * d / 255.0 : 255 - 2 * (255 - s) * (255 - d) / 255.0;
    }
    return 0;
}

Image solid(int w, int h, QColor c) {
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    image.fill(c);
    return imageFromQImage(image);
}

}  // namespace

TEST(BitmapContext, BlendModesFollowTheSeparableFormulasAtAnyAlpha) {
    const int levels[] = {0, 30, 100, 127, 128, 200, 255};
    for (BlendMode mode : {BlendMode::Normal, BlendMode::Multiply, BlendMode::Screen, BlendMode::Overlay}) {
        for (float alpha : {1.0f, 0.6f, 0.222f, 1.089f}) {
            for (int d : levels) {
                for (int s : levels) {
                    auto buffer = PixelBuffer::allocate(2, 2);
                    BitmapContext context(buffer);
                    EXPECT_TRUE(context.drawImage(QRectF(0, 0, 2, 2), solid(2, 2, QColor(d, d, d))));
                    context.setBlendMode(mode);
                    context.setAlpha(alpha);
                    EXPECT_TRUE(context.drawImage(QRectF(0, 0, 2, 2), solid(2, 2, QColor(s, 255 - s, s))));
                    const double a = std::min(1.0f, alpha);
                    const double wantR = d + a * (blend(mode, s, d) - d);
                    const double wantG = d + a * (blend(mode, 255 - s, d) - d);
                    const uint8_t* px = buffer->data();
                    // Qt keeps the global alpha in steps of 1/256: up to two levels off.
                    EXPECT_NEAR(px[0], wantR, 2.01)
                        << int(mode) << " a=" << alpha << " s=" << s << " d=" << d;
                    EXPECT_NEAR(px[1], wantG, 2.01)
                        << int(mode) << " a=" << alpha << " s=" << s << " d=" << d;
                    EXPECT_EQ(px[3], 255);
                }
            }
        }
    }
}

TEST(BitmapContext, BufferContextHasItsOriginBottomLeftAndDrawsPicturesUpright) {
    const QImage picture = gradientPicture(6, 4);
    auto buffer = PixelBuffer::allocate(6, 8);
    BitmapContext context(buffer);
    // The lower half in user space (y up) is the lower half of the buffer.
    EXPECT_TRUE(context.drawImage(QRectF(0, 0, 6, 4), imageFromQImage(picture)));
    const QImage result = toQImage(Bitmap(buffer));
    EXPECT_EQ(result.copy(0, 4, 6, 4), picture);
    EXPECT_EQ(result.pixelColor(0, 0).alpha(), 0);
}

TEST(BitmapContext, ImageContextRoundsAFractionalSizeAndFillsEveryPixel) {
    BitmapContext context = BitmapContext::imageContext(QSizeF(600.75, 801));
    ASSERT_TRUE(context.isValid());
    EXPECT_EQ(context.width(), 601);
    EXPECT_EQ(context.height(), 801);
    EXPECT_TRUE(context.drawImage(QRectF(0, 0, 600.75, 801), solid(30, 40, Qt::white)));
    const QImage result = toQImage(Bitmap(context.buffer()));
    for (int y : {0, 400, 800})
        for (int x : {0, 300, 600}) EXPECT_EQ(result.pixelColor(x, y).alpha(), 255) << x << "," << y;
}

TEST(BitmapContext, GeneralTransformsAgreeWithTheExactPath) {
    // A half-pixel offset takes the general (interpolating) path; whole pixels take the exact one.
    const Image picture = imageFromQImage(gradientPicture(16, 16));
    auto exact = PixelBuffer::allocate(32, 32);
    auto general = PixelBuffer::allocate(32, 32);
    BitmapContext a(exact), b(general);
    EXPECT_TRUE(a.drawImage(QRectF(8, 8, 16, 16), picture));
    EXPECT_TRUE(b.drawImage(QRectF(8.001, 8, 16, 16), picture));
    const QImage ia = toQImage(Bitmap(exact)), ib = toQImage(Bitmap(general));
    EXPECT_EQ(ia.pixelColor(15, 15), ib.pixelColor(15, 15));
}
