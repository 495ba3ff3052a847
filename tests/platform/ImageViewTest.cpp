/*
 * Exercises ImageView's fading, fitting and orientation handling. fadeTo returns the
 * QPropertyAnimation that drives the alpha. The Fade helpers track that animation per widget
 * through runningFade, work on any QWidget, and drop it once it finishes or once the alpha is set
 * directly. Fitting is checked through pictureRect and the painted pixels. Orientation is checked
 * by a parameterised suite that compares each grabbed pixel with the stored pixel named by the
 * case's mapping.
 */
#include "platform/widgets/Fade.h"
#include "platform/widgets/ImageView.h"

#include <gtest/gtest.h>
#include <QPropertyAnimation>

#include "TestSupport.h"

namespace {

TEST(ImageView, FadesInOverHalfASecondEasingOutToFullyOpaque) {
    ImageView view;
    view.setImage(imageFromQImage(gradientPicture(8, 8)));
    view.setAlpha(0.0);
    EXPECT_DOUBLE_EQ(view.alpha(), 0.0);

    QPropertyAnimation* fade = view.fadeTo(1.0);
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->duration(), 500);
    EXPECT_EQ(Fade::runningFade(&view), fade);
    // Pausing the fade and setting its time by hand makes the alpha depend only on the chosen
    // time, not on how long the event loop ran.
    fade->pause();
    fade->setCurrentTime(250);
    // At 250 of 500 ms a linear curve would give 0.5, so a value above 0.6 shows that the curve
    // covers most of the change early.
    EXPECT_GT(view.alpha(), 0.6) << "ease-out: most of the way at half time";
    EXPECT_LT(view.alpha(), 1.0);
    fade->setCurrentTime(500);  // the end: stops and goes
    EXPECT_DOUBLE_EQ(view.alpha(), 1.0);
    EXPECT_EQ(Fade::runningFade(&view), nullptr);
}

TEST(ImageView, SettingTheAlphaStopsARunningFade) {
    QWidget widget;
    // A widget whose alpha was never set reads as fully opaque.
    EXPECT_DOUBLE_EQ(Fade::alpha(&widget), 1.0);
    Fade::setAlpha(&widget, 0.0);
    Fade::animateAlpha(&widget, 1.0);
    // Setting the alpha while a fade runs must cancel the fade, or the animation's next step would
    // overwrite the 0.25.
    Fade::setAlpha(&widget, 0.25);
    EXPECT_EQ(Fade::runningFade(&widget), nullptr);
    EXPECT_DOUBLE_EQ(Fade::alpha(&widget), 0.25);
    // And a fade waited for on the event loop arrives.
    Fade::animateAlpha(&widget, 1.0, 30);
    // This fade runs on its own, so the test waits until Fade no longer reports it and then checks
    // that it ended at the target.
    EXPECT_TRUE(waitUntil([&] { return Fade::runningFade(&widget) == nullptr; }));
    EXPECT_DOUBLE_EQ(Fade::alpha(&widget), 1.0);
}

TEST(ImageView, FitsThePictureCentredAndKeepsTheImageItWasGiven) {
    ImageView view;
    view.resize(100, 100);
    EXPECT_TRUE(view.pictureRect().isEmpty());
    const Image image = imageFromQImage(gradientPicture(200, 100));
    view.setImage(image);
    // Worked fit: a 200x100 picture in a 100x100 view scales by min(100/200, 100/100) = 0.5 to
    // 100x50, and centring leaves (100 - 50) / 2 = 25 above it.
    EXPECT_EQ(view.pictureRect(), QRectF(0, 25, 100, 50));
    EXPECT_EQ(view.image().buffer(), image.buffer()) << "the same pixels, not a copy";
    QImage shown(view.size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    view.render(&shown, {}, {}, QWidget::DrawChildren);  // the view's own painting, no window background
    // Point (50, 10) lies in the band above y = 25 that the picture leaves empty; (50, 50) lies
    // inside the picture.
    EXPECT_EQ(qAlpha(shown.pixel(50, 10)), 0) << "nothing drawn outside the picture";
    EXPECT_EQ(qAlpha(shown.pixel(50, 50)), 255);
    view.setImage(Image());
    EXPECT_TRUE(view.image().isNull());
    EXPECT_TRUE(view.pictureRect().isEmpty());
}

// Each orientation shows the stored picture turned upright, as EXIF defines them. `at(x, y)` gives,
// for a point of the upright picture, the point of the stored W x H picture shown there.
struct OrientationCase {
    ImageOrientation orientation;
    const char* name;
    std::function<QPoint(int x, int y, int w, int h)> at;
};

// Names the case in test listings (instead of its bytes).
void PrintTo(const OrientationCase& c, std::ostream* os) { *os << c.name; }

class ImageViewOrientation : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(ImageViewOrientation, StandsThePictureUpright) {
    const OrientationCase& c = GetParam();
    const int w = 4, h = 3;
    const QImage stored = gradientPicture(w, h);
    ImageView view;
    view.setImage(imageFromQImage(stored, c.orientation));
    // The four quarter-turn orientations swap the sides, so the 4x3 stored picture stands as 3x4.
    const QSize upright =
        (c.orientation == ImageOrientation::Left || c.orientation == ImageOrientation::Right ||
         c.orientation == ImageOrientation::LeftMirrored || c.orientation == ImageOrientation::RightMirrored)
            ? QSize(h, w)
            : QSize(w, h);
    // Sizing the view to exactly the upright size gives a fit scale of 1, so each shown pixel is
    // one stored pixel.
    view.resize(upright);
    const QImage shown = view.grab().toImage();
    ASSERT_EQ(shown.size(), upright);
    for (int y = 0; y < upright.height(); ++y)
        for (int x = 0; x < upright.width(); ++x) {
            // For example, Right at upright (0, 0) gives QPoint(0, h - 1 - 0) = (0, 2) of the
            // stored picture.
            const QPoint from = c.at(x, y, w, h);
            EXPECT_EQ(shown.pixel(x, y), stored.pixel(from)) << c.name << " at " << x << "," << y;
        }
}

// The name generator gives each instantiation its case name, so a failure shows which orientation
// it was.
INSTANTIATE_TEST_SUITE_P(
    Exif, ImageViewOrientation,
    ::testing::Values(
        OrientationCase{ImageOrientation::Up, "Up", [](int x, int y, int, int) { return QPoint(x, y); }},
        OrientationCase{ImageOrientation::UpMirrored, "UpMirrored",
                        [](int x, int y, int w, int) { return QPoint(w - 1 - x, y); }},
        OrientationCase{ImageOrientation::Down, "Down",
                        [](int x, int y, int w, int h) { return QPoint(w - 1 - x, h - 1 - y); }},
        OrientationCase{ImageOrientation::DownMirrored, "DownMirrored",
                        [](int x, int y, int, int h) { return QPoint(x, h - 1 - y); }},
        OrientationCase{ImageOrientation::LeftMirrored, "LeftMirrored",
                        [](int x, int y, int, int) { return QPoint(y, x); }},
        // EXIF 6: the camera was turned clockwise; the stored picture is turned clockwise to stand.
        OrientationCase{ImageOrientation::Right, "Right",
                        [](int x, int y, int, int h) { return QPoint(y, h - 1 - x); }},
        OrientationCase{ImageOrientation::RightMirrored, "RightMirrored",
                        [](int x, int y, int w, int h) { return QPoint(w - 1 - y, h - 1 - x); }},
        OrientationCase{ImageOrientation::Left, "Left",
                        [](int x, int y, int w, int) { return QPoint(w - 1 - y, x); }}),
    [](const ::testing::TestParamInfo<OrientationCase>& info) { return std::string(info.param.name); });

}  // namespace
