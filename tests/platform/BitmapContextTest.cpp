#include "platform/BitmapContext.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <algorithm>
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

// A gradient whose alpha changes too (premultiplied), so that a mean of unlike pixels shows.
QImage translucentPicture(int w, int h) {
    QImage image = gradientPicture(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            QColor c = image.pixelColor(x, y);
            c.setAlpha(255 - (x * 23 + y * 41) % 200);
            image.setPixelColor(x, y, c);
        }
    return image;
}

// Independent of the drawing code: `picture` with its top-left corner at (left, top) device pixels,
// sampled at each device pixel centre inside it by plain bilinear interpolation in floating point
// (past the first or last pixel centre, the edge pixel), in premultiplied RGBA, rounded to nearest.
// Pixels whose centre is outside the picture stay transparent.
QImage bilinearPlacement(const QImage& picture, double left, double top, QSize canvas) {
    QImage out(canvas, QImage::Format_RGBA8888_Premultiplied);
    out.fill(Qt::transparent);
    const int w = picture.width(), h = picture.height();
    auto at = [&](int x, int y, int c) { return double(picture.constScanLine(y)[4 * x + c]); };
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const double sx = x + 0.5 - left, sy = y + 0.5 - top;  // in the picture's pixels
            if (sx < 0 || sx >= w || sy < 0 || sy >= h) continue;
            const double fx = std::clamp(sx - 0.5, 0.0, w - 1.0), fy = std::clamp(sy - 0.5, 0.0, h - 1.0);
            const int x0 = int(fx), y0 = int(fy), x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
            const double tx = fx - x0, ty = fy - y0;
            for (int c = 0; c < 4; ++c) {
                const double v = (1 - ty) * ((1 - tx) * at(x0, y0, c) + tx * at(x1, y0, c)) +
                                 ty * ((1 - tx) * at(x0, y1, c) + tx * at(x1, y1, c));
                out.scanLine(y)[4 * x + c] = uchar(std::floor(v + 0.5));
            }
        }
    return out;
}

// While alive, the pixel buffer `after` allocations from now cannot be had.
struct FailedAllocation {
    explicit FailedAllocation(int after) { PixelBuffer::failAllocationForTest(after); }
    ~FailedAllocation() { PixelBuffer::failAllocationForTest(-1); }
};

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

// A half pixel off, each pixel is the mean of its neighbours: the same as sampling the picture by
// plain bilinear interpolation at every pixel centre inside it, whatever the axes, the alpha and the
// clipping.
TEST(BitmapContext, HalfPixelPlacementsMatchABilinearReference) {
    const QImage picture = translucentPicture(7, 5);
    const struct {
        double x, y;  // user space, y up, in a 12 x 10 context
    } cases[] = {{2.5, 3}, {2, 3.5}, {2.5, 3.5}, {-1.5, -0.5}, {7.5, 6.5}, {4, 2}};
    for (const auto& c : cases) {
        auto buffer = PixelBuffer::allocate(12, 10);
        BitmapContext context(buffer);
        ASSERT_TRUE(context.drawImage(QRectF(c.x, c.y, 7, 5), imageFromQImage(picture)));
        EXPECT_EQ(toQImage(Bitmap(buffer)), bilinearPlacement(picture, c.x, 10 - c.y - 5, QSize(12, 10)))
            << c.x << "," << c.y;
    }
}

// Scaling and turning come first, on whole pixels; the half pixel moves the result.
TEST(BitmapContext, AScaledTurnedPictureHalfAPixelOffIsTheWholePixelDrawingMoved) {
    const Image picture = imageFromQImage(translucentPicture(5, 4));
    // Turned a quarter and enlarged to 8 x 10 device pixels, with its corner at (left, top).
    auto draw = [&](double left, double top) {
        auto buffer = PixelBuffer::allocate(16, 16);
        BitmapContext context(buffer);
        context.translateCTM(left, 16 - top);
        context.concatCTM(AffineTransform::makeRotation(-M_PI / 2));
        EXPECT_TRUE(context.drawImage(QRectF(0, 0, 10, 8), picture));
        return toQImage(Bitmap(buffer));
    };
    const QImage whole = draw(3, 2);
    const QImage turned = whole.copy(3, 2, 8, 10);
    // The picture is where it is meant to be: 8 x 10 pixels, none of them transparent.
    for (const QPoint p : {QPoint(3, 2), QPoint(10, 11)}) EXPECT_GT(whole.pixelColor(p).alpha(), 0);
    for (const QPoint p : {QPoint(2, 2), QPoint(3, 1), QPoint(11, 11), QPoint(10, 12)})
        EXPECT_EQ(whole.pixelColor(p).alpha(), 0);
    for (const QPointF at : {QPointF(3.5, 2), QPointF(3, 2.5), QPointF(2.5, 1.5)})
        EXPECT_EQ(draw(at.x(), at.y()), bilinearPlacement(turned, at.x(), at.y(), QSize(16, 16)))
            << at.x() << "," << at.y();
}

TEST(BitmapContext, TransformsOffTheGridAreRefusedAndDrawNothing) {
    const Image picture = imageFromQImage(gradientPicture(8, 6));
    const struct {
        const char* name;
        double angle;
        QRectF rect;
    } cases[] = {{"a quarter pixel off", 0, QRectF(2.25, 0, 8, 6)},
                 {"a fractional width", 0, QRectF(0, 0, 7.5, 6)},
                 {"turned by 0.3 rad", 0.3, QRectF(0, 0, 8, 6)}};
    for (const auto& c : cases) {
        auto buffer = PixelBuffer::allocate(16, 16);
        BitmapContext context(buffer);
        context.concatCTM(AffineTransform::makeRotation(c.angle));
        const Status drawn = context.drawImage(c.rect, picture);
        EXPECT_FALSE(drawn) << c.name;
        EXPECT_FALSE(drawn.message().isEmpty()) << c.name;
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buffer->data()), qsizetype(buffer->size())),
                  QByteArray(qsizetype(buffer->size()), '\0'))
            << c.name;
    }
}

// Every step that needs pixels of its own (a turn, a mirror, a resize, a half-pixel move) fails the
// drawing when the memory cannot be had, and leaves the context as it was.
TEST(BitmapContext, ADrawingWithoutMemoryFailsAndChangesNothing) {
    const Image big = imageFromQImage(gradientPicture(8, 6));
    const Image small = imageFromQImage(gradientPicture(4, 3));
    const struct {
        const char* name;
        QSize context;
        AffineTransform ctm;  // concatenated before drawing
        QRectF rect;
        Image picture;
    } cases[] = {
        {"quarter turn", {6, 8}, AffineTransform::makeRotation(M_PI / 2), QRectF(0, -6, 8, 6), big},
        {"mirror", {8, 6}, AffineTransform::makeScale(-1, 1), QRectF(-8, 0, 8, 6), big},
        {"shrink", {8, 6}, {}, QRectF(0, 0, 4, 3), big},
        {"enlarge", {8, 6}, {}, QRectF(0, 0, 8, 6), small},
        {"half pixel", {8, 6}, {}, QRectF(0.5, 0, 8, 6), big},
    };
    for (const auto& c : cases) {
        auto buffer = PixelBuffer::allocate(c.context.width(), c.context.height());
        BitmapContext context(buffer);
        ASSERT_TRUE(context.drawImage(QRectF(QPointF(0, 0), c.context), small));
        const QImage before = toQImage(Bitmap(buffer)).copy();
        context.concatCTM(c.ctm);
        context.setBlendMode(BlendMode::Overlay);
        {
            FailedAllocation next(0);
            const Status drawn = context.drawImage(c.rect, c.picture);
            EXPECT_FALSE(drawn) << c.name;
            EXPECT_TRUE(drawn.message().contains(QStringLiteral("out of memory")))
                << c.name << ": " << drawn.message().toStdString();
        }
        EXPECT_EQ(toQImage(Bitmap(buffer)), before) << c.name;
        EXPECT_TRUE(context.drawImage(c.rect, c.picture)) << c.name << " (with memory)";
        EXPECT_NE(toQImage(Bitmap(buffer)), before) << c.name << " (with memory)";
    }
}
