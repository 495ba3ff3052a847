#include "platform/widgets/FlipTransition.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QPointer>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <QWidget>
#include <utility>

namespace {

void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

QWidget* coloured(const QColor& colour, const QString& name) {
    auto* w = new QWidget;
    w->setObjectName(name);
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
    return w;
}

// A 320x480 window showing a red screen, with a blue one ready to take its place.
struct Window {
    Window() : layout(new QVBoxLayout(&window)) {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(oldScreen);
        window.resize(320, 480);
        window.show();
    }
    // What the settings switch does: one screen out of the window, the other in.
    void swap() {
        layout->removeWidget(oldScreen);
        oldScreen->hide();
        layout->addWidget(newScreen);
        newScreen->show();
    }
    QWidget window;
    QVBoxLayout* layout;
    QPointer<QWidget> oldScreen = coloured(Qt::red, QStringLiteral("old"));
    QPointer<QWidget> newScreen = coloured(Qt::blue, QStringLiteral("new"));
};

// Rows of column x that are not black (the height of the turned picture there).
int litRows(const QImage& image, int x) {
    int rows = 0;
    for (int y = 0; y < image.height(); ++y)
        if (qGray(image.pixel(x, y)) > 8) ++rows;
    return rows;
}

// The heights of the turned picture just inside its left and right edges.
std::pair<int, int> edgeHeights(const QImage& image) {
    int left = 0, right = image.width() - 1;
    while (left < right && litRows(image, left) == 0) ++left;
    while (right > left && litRows(image, right) == 0) --right;
    return {litRows(image, left + 2), litRows(image, right - 2)};
}

TEST(FlipTransition, PutsTheNewScreenInPlaceAndEndsWhenItsAnimationEnds) {
    Window w;
    int done = 0;
    QPointer<FlipTransition> flip = FlipTransition::flip(
        &w.window, [&] { w.swap(); }, [&] { ++done; });
    ASSERT_FALSE(flip.isNull());
    int finished = 0;
    QObject::connect(flip, &FlipTransition::finished, [&] { ++finished; });
    EXPECT_EQ(FlipTransition::runningOn(&w.window), flip);
    EXPECT_TRUE(flip->isVisible());
    EXPECT_EQ(flip->geometry(), w.window.rect());
    EXPECT_EQ(flip->animation()->duration(), 500);
    EXPECT_EQ(flip->animation()->state(), QAbstractAnimation::Running);
    // The change is made at once, under the cover.
    EXPECT_EQ(w.newScreen->parentWidget(), &w.window);
    EXPECT_FALSE(w.oldScreen->isVisible());
    EXPECT_EQ(done, 0);

    flip->animation()->setCurrentTime(flip->animation()->duration());
    EXPECT_EQ(done, 1);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(FlipTransition::runningOn(&w.window), nullptr);
    runDeferredDeletes();
    EXPECT_TRUE(flip.isNull());
    EXPECT_TRUE(w.newScreen->isVisible());
    EXPECT_EQ(w.window.grab().toImage().pixelColor(160, 240), QColor(Qt::blue));
}

TEST(FlipTransition, WithoutAnimationChangesAndEndsAtOnce) {
    Window w;
    int done = 0;
    EXPECT_EQ(FlipTransition::flip(
                  &w.window, [&] { w.swap(); }, [&] { ++done; }, false),
              nullptr);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(w.newScreen->isVisible());
    EXPECT_FALSE(w.oldScreen->isVisible());
    EXPECT_EQ(FlipTransition::runningOn(&w.window), nullptr);
}

TEST(FlipTransition, TurnsFromTheLeftAboutTheVerticalAxis) {
    Window w;
    FlipTransition* flip = FlipTransition::flip(&w.window, [&] { w.swap(); });
    ASSERT_NE(flip, nullptr);
    flip->animation()->pause();

    // First half: the old screen, its left edge nearer (taller) than its right.
    flip->setProgress(0.3);
    QImage picture = flip->grab().toImage();
    const auto [left, right] = edgeHeights(picture);
    EXPECT_GT(left, right);
    EXPECT_GT(right, 100);
    EXPECT_EQ(picture.pixelColor(160, 240).red() > picture.pixelColor(160, 240).blue(), true) << "old face";

    // Second half: the new screen, coming round with its right edge nearer.
    flip->setProgress(0.7);
    picture = flip->grab().toImage();
    const auto [newLeft, newRight] = edgeHeights(picture);
    EXPECT_LT(newLeft, newRight);
    EXPECT_GT(newLeft, 100);
    EXPECT_GT(picture.pixelColor(160, 240).blue(), picture.pixelColor(160, 240).red()) << "new face";
    EXPECT_DOUBLE_EQ(FlipTransition::angleAt(0.5), 90.0);
    flip->finish();
}

TEST(FlipTransition, ASecondFlipFinishesTheFirst) {
    Window w;
    int firstDone = 0, secondDone = 0;
    FlipTransition::flip(
        &w.window, [&] { w.swap(); }, [&] { ++firstDone; });
    FlipTransition* second = FlipTransition::flip(&w.window, {}, [&] { ++secondDone; });
    EXPECT_EQ(firstDone, 1);
    EXPECT_EQ(FlipTransition::runningOn(&w.window), second);
    second->finish();
    EXPECT_EQ(secondDone, 1);
}

TEST(FlipTransition, DoneMayDeleteTheWindow) {
    auto* w = new Window;
    bool finishedAfter = false;
    FlipTransition* flip = FlipTransition::flip(
        &w->window, [&] { w->swap(); }, [&] { delete w; });
    QObject::connect(flip, &FlipTransition::finished, [&] { finishedAfter = true; });
    flip->finish();
    EXPECT_FALSE(finishedAfter);  // the transition went with the window
    runDeferredDeletes();
}

}  // namespace
