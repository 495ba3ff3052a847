#include "platform/Blend.h"
#include "platform/ImageScaler.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QTransform>

namespace {
// The functions under test, over QImages.
QImage resized(const QImage& src, int w, int h) { return toQImage(ImageScaler::resize(toBitmap(src), w, h)); }
void composite(QImage& dst, const QImage& src, QPoint at, BlendMode mode, float alpha) {
    const Bitmap target = toBitmap(dst);
    Blend::composite(target, toBitmap(src), at, mode, alpha);
    dst = toQImage(target).copy();
}
}  // namespace

TEST(ImageScaler, ShrinkingAveragesAndEnlargingInterpolates) {
    // A 4x2 picture of columns 0, 100, 200, 255: halving its width averages pairs of columns.
    QImage src(4, 2, QImage::Format_RGBA8888_Premultiplied);
    const int levels[] = {0, 100, 200, 255};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) src.setPixelColor(x, y, QColor(levels[x], levels[x], levels[x]));
    const QImage half = resized(src, 2, 1);
    ASSERT_EQ(half.size(), QSize(2, 1));
    EXPECT_NEAR(half.pixelColor(0, 0).red(), 50, 1);
    EXPECT_NEAR(half.pixelColor(1, 0).red(), 228, 1);

    // Doubling a two-pixel row: pixel centres land a quarter of the way between the sources.
    QImage two(2, 1, QImage::Format_RGBA8888_Premultiplied);
    two.setPixelColor(0, 0, QColor(0, 0, 0));
    two.setPixelColor(1, 0, QColor(200, 200, 200));
    const QImage four = resized(two, 4, 1);
    const int expected[] = {0, 50, 150, 200};
    for (int x = 0; x < 4; ++x) EXPECT_NEAR(four.pixelColor(x, 0).red(), expected[x], 1) << x;

    // Any size to any size keeps a flat colour flat and opaque.
    QImage flat(37, 23, QImage::Format_RGBA8888_Premultiplied);
    flat.fill(QColor(10, 120, 240));
    for (QSize to : {QSize(1, 1), QSize(5, 90), QSize(80, 7), QSize(37, 23)}) {
        const QImage r = resized(flat, to.width(), to.height());
        ASSERT_EQ(r.size(), to);
        EXPECT_EQ(r.pixelColor(to.width() - 1, to.height() - 1), QColor(10, 120, 240));
    }
}

// Shrinking a picture that arrives row by row gives what shrinking it whole gives, bit for bit:
// ratios that do and do not divide, one axis kept, down to a single pixel.
TEST(ImageScaler, RowShrinkerMatchesResizingTheWholePicture) {
    QImage src(173, 97, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < src.height(); ++y)
        for (int i = 0; i < src.width() * 4; ++i) {
            const int alpha = (y * 7 + i / 4) % 256;
            src.scanLine(y)[i] = uchar(i % 4 == 3 ? alpha : ((i * 131 + y * 71) % 256) * alpha / 255);
        }
    for (QSize to : {QSize(173, 97), QSize(86, 48), QSize(60, 97), QSize(173, 33), QSize(1, 1),
                     QSize(172, 96), QSize(13, 7)}) {
        ImageScaler::RowShrinker shrinker(src.width(), src.height(), to.width(), to.height());
        ASSERT_TRUE(shrinker.isValid());
        for (int y = 0; y < src.height(); ++y) shrinker.addRow(src.constScanLine(y));
        EXPECT_EQ(toQImage(shrinker.result()), resized(src, to.width(), to.height()))
            << to.width() << "x" << to.height();
    }
    EXPECT_FALSE(ImageScaler::RowShrinker(10, 10, 11, 5).isValid());  // never enlarges
    EXPECT_FALSE(ImageScaler::RowShrinker(10, 10, 0, 5).isValid());
}

// Quarter turns and mirrors move pixels exactly as Qt's own do.
TEST(ImageScaler, TurnsAndMirrorsMovePixelsAsQtDoes) {
    for (QSize size : {QSize(7, 3), QSize(1, 5), QSize(130, 67)}) {
        const QImage src = gradientPicture(size.width(), size.height());
        const Bitmap bitmap = toBitmap(src);
        EXPECT_EQ(toQImage(ImageScaler::quarterTurned(bitmap, true)),
                  src.transformed(QTransform().rotate(90)));
        EXPECT_EQ(toQImage(ImageScaler::quarterTurned(bitmap, false)),
                  src.transformed(QTransform().rotate(270)));
        for (bool h : {false, true})
            for (bool v : {false, true})
                EXPECT_EQ(toQImage(ImageScaler::mirrored(bitmap, h, v)), src.mirrored(h, v));
    }
}

TEST(Blend, TranslucentPixelsComposeSourceOver) {
    // Half-transparent premultiplied red over a transparent backdrop, and over opaque blue.
    QImage src(1, 1, QImage::Format_RGBA8888_Premultiplied);
    src.setPixelColor(0, 0, QColor(255, 0, 0, 128));
    QImage clear(1, 1, QImage::Format_RGBA8888_Premultiplied);
    clear.fill(Qt::transparent);
    composite(clear, src, {0, 0}, BlendMode::Normal, 1.0f);
    EXPECT_NEAR(clear.constBits()[0], 128, 1);
    EXPECT_NEAR(clear.constBits()[3], 128, 1);

    QImage blue(1, 1, QImage::Format_RGBA8888_Premultiplied);
    blue.fill(QColor(0, 0, 255));
    composite(blue, src, {0, 0}, BlendMode::Multiply, 1.0f);  // red × blue = black where covered
    EXPECT_NEAR(blue.constBits()[0], 0, 1);
    EXPECT_NEAR(blue.constBits()[2], 127, 1);
    EXPECT_EQ(blue.constBits()[3], 255);

    // Placed partly outside the backdrop: clipped, nothing written outside.
    QImage big = gradientPicture(8, 8), dst(4, 4, QImage::Format_RGBA8888_Premultiplied);
    dst.fill(Qt::black);
    composite(dst, big, {-6, 2}, BlendMode::Normal, 1.0f);
    EXPECT_EQ(dst.pixelColor(0, 2), big.pixelColor(6, 0));
    EXPECT_EQ(dst.pixelColor(2, 2), QColor(Qt::black));
    EXPECT_EQ(dst.pixelColor(0, 1), QColor(Qt::black));
}
