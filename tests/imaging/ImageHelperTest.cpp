#include "Fixtures.h"
#include "TestSupport.h"
#include "imaging/ImageHelper.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QImageReader>

namespace {

// How a viewer shows stored pixels with EXIF orientation `exif` (the standard meaning of the tag).
QImage display(const QImage& stored, int exif) {
    switch (exif) {
        case 2:
            return stored.mirrored(true, false);
        case 3:
            return stored.transformed(QTransform().rotate(180));
        case 4:
            return stored.mirrored(false, true);
        case 5:
            return stored.transformed(QTransform().rotate(90)).mirrored(true, false);  // transpose
        case 6:
            return stored.transformed(QTransform().rotate(90));
        case 7:
            return stored.transformed(QTransform().rotate(270)).mirrored(true, false);  // transverse
        case 8:
            return stored.transformed(QTransform().rotate(270));
        default:
            return stored;
    }
}

// The stored pixels that a viewer shows as `upright`.
QImage storedFor(const QImage& upright, int exif) {
    if (exif == 6) return display(upright, 8);
    if (exif == 8) return display(upright, 6);
    return display(upright, exif);  // the others undo themselves
}

int maxDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888),
                 y = b.convertToFormat(QImage::Format_RGBA8888);
    int worst = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int i = 0; i < x.width() * 4; ++i)
            worst = std::max(worst, std::abs(x.constScanLine(r)[i] - y.constScanLine(r)[i]));
    return worst;
}

}  // namespace

TEST(ImageHelper, AllEightOrientationsComeOutUprightPixelForPixel) {
    const QImage upright = gradientPicture(12, 8);
    for (int exif = 1; exif <= 8; ++exif) {
        const Image stored = imageFromQImage(storedFor(upright, exif), orientationFromExif(exif));
        const Result<Image> result = ImageHelper::scaleAndRotateImage(stored, 801);
        ASSERT_TRUE(result) << result.error().toStdString();
        EXPECT_EQ(result->orientation(), ImageOrientation::Up);
        EXPECT_EQ(qimagePixels(*result)->convertToFormat(QImage::Format_RGBA8888),
                  upright.convertToFormat(QImage::Format_RGBA8888))
            << "EXIF orientation " << exif;
    }
}

TEST(ImageHelper, ScaledJpegsOfEveryOrientationMatchQtsOwnReading) {
    // Smooth, so that decoding at a reduced scale and scaling after a full decode agree closely, and
    // asymmetric, so that any wrong turn or mirror is far off.
    QImage upright(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            upright.setPixelColor(x, y, QColor(x * 255 / 159, y * 255 / 119, (x + 3 * y) / 3));
    for (int exif = 1; exif <= 8; ++exif) {
        const QByteArray jpeg = jpegOf(storedFor(upright, exif), exifSegment(quint16(exif)), 95);
        QBuffer buffer;
        buffer.setData(jpeg);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        const QImage qts = reader.read().scaled(80, 60, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const Result<Image> result =
            ImageHelper::scaleAndRotateImage(Image::fromData(jpeg).valueOr(Image()), 80);
        ASSERT_TRUE(result) << result.error().toStdString();
        ASSERT_EQ(qimagePixels(*result)->size(), QSize(80, 60)) << "EXIF orientation " << exif;
        EXPECT_LE(maxDifference(*qimagePixels(*result), qts), 12) << "EXIF orientation " << exif;
    }
}

TEST(ImageHelper, FitsTheLongerSideWithinTheLimit) {
    struct Case {
        int w, h;
        int exif;
        unsigned limit;
        QSize expected;
    };
    const Case cases[] = {
        {1600, 1200, 1, 801, {801, 601}},  // 801 x 600.75: whole pixels round to nearest
        {1600, 1200, 6, 801, {601, 801}},  // turned: 600.75 x 801
        {1200, 1600, 1, 801, {601, 801}},
        {1000, 1000, 1, 801, {801, 801}},  // square: ratio 1 is not > 1, both sides L
        {801, 801, 3, 801, {801, 801}},    // exactly the limit: kept
        {300, 200, 8, 801, {200, 300}},    // smaller: kept, only turned
        {4032, 3024, 6, 480, {360, 480}},
        {1, 5000, 1, 801, {1, 801}},  // never below one pixel
    };
    for (const Case& c : cases) {
        const Image picture =
            Image::fromData(jpegOf(gradientPicture(c.w, c.h), exifSegment(quint16(c.exif)))).valueOr(Image());
        const Result<Image> result = ImageHelper::scaleAndRotateImage(picture, c.limit);
        ASSERT_TRUE(result) << result.error().toStdString();
        EXPECT_EQ(QSize(result->width(), result->height()), c.expected)
            << c.w << "x" << c.h << " exif " << c.exif;
        // Every pixel is covered: no transparent edge from a fractional size.
        const QImage px = *qimagePixels(*result);
        EXPECT_EQ(px.pixelColor(px.width() - 1, px.height() - 1).alpha(), 255);
        EXPECT_EQ(px.pixelColor(0, 0).alpha(), 255);
    }
}

TEST(ImageHelper, AnUnreadablePictureIsAFailureWithAReason) {
    const QByteArray jpeg = jpegOf(gradientPicture(64, 64));
    const Result<Image> truncated = Image::fromData(jpeg.left(jpeg.size() / 2));
    ASSERT_TRUE(truncated);
    const Result<Image> result = ImageHelper::scaleAndRotateImage(*truncated, 801);
    EXPECT_FALSE(result);
    EXPECT_FALSE(result.error().isEmpty());
    EXPECT_FALSE(ImageHelper::scaleAndRotateImage(Image(), 801));
}
