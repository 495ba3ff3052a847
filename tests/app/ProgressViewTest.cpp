// The progress screen: where it sits, how the bar glides, and its animation thread.
#include "app/ProgressView.h"
#include "app/ProgressViewController.h"
#include "platform/Bundle.h"
#include "platform/Log.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

namespace {

void spinUntil(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(ProgressView, BarClosesAFifthOfTheGapPerStepAndNeverPassesItsTarget) {
    ProgressView view;
    view.resetProgress();
    view.setProgress(1.0f);
    const float expected[] = {21.0f, 37.0f, 49.8f, 60.04f, 68.232f};
    EXPECT_FLOAT_EQ(float(view.progressBarFrame().width()), 1.0f);
    for (float width : expected) {
        view.drawRect();
        EXPECT_NEAR(view.progressBarFrame().width(), width, 1e-4);
    }
    float last = 0;
    for (int i = 0; i < 200; ++i) {
        view.drawRect();
        last = float(view.progressBarFrame().width());
        ASSERT_LE(last, 101.0f);
    }
    EXPECT_NEAR(last, 101.0f, 1e-3);
    // A lower target pulls the bar back, and the bar never leaves its track.
    view.setProgress(0.5f);
    view.drawRect();
    EXPECT_NEAR(view.progressBarFrame().width(), 101.0 + (50.5 - 101.0) * 0.2, 1e-3);
    EXPECT_EQ(view.progressBarFrame().topLeft(), QPointF(7, 148));
    EXPECT_EQ(view.progressBarFrame().height(), 1.0);
}

TEST(ProgressView, SizedByItsPictureAndCentredAFewPointsHigh) {
    QTemporaryDir bundle;
    QImage card(200, 160, QImage::Format_ARGB32);
    card.fill(Qt::darkGray);
    ASSERT_TRUE(card.save(bundle.filePath(QStringLiteral("NowProcessing.png"))));
    Bundle::setBundleFolder(bundle.path());
    {
        ProgressView view;
        EXPECT_EQ(view.geometry(), QRect(60, 155, 200, 160));
    }
    // Without the picture the screen still comes up, with the bar alone.
    QFile::remove(bundle.filePath(QStringLiteral("NowProcessing.png")));
    {
        ProgressView view;
        EXPECT_EQ(view.size(), QSize(100, 100));
        EXPECT_TRUE(view.picture().isNull());
    }
    Bundle::setBundleFolder({});
    ProgressView shipped;
    EXPECT_FALSE(shipped.picture().isNull());
}

TEST(ProgressViewController, AnimatesUntilStoppedWithOneThreadAtATime) {
    LogCapture log;
    ProgressViewController controller;
    QWidget* view = controller.view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(controller.view(), view);  // made once
    controller.start();
    controller.setProgress(1.0f);
    // Moves on its own, ten steps a second.
    spinUntil([&] { return controller.progressView()->progressBarFrame().width() > 60; });
    EXPECT_GT(controller.progressView()->progressBarFrame().width(), 60);

    // start() while running neither resets the bar nor starts a thread.
    const double before = controller.progressView()->progressBarFrame().width();
    controller.start();
    EXPECT_EQ(controller.threadsStarted(), 1);
    EXPECT_GE(controller.progressView()->progressBarFrame().width(), before);

    controller.stop();
    spinUntil([&] { return log.lines().contains(QStringLiteral("Progress Threa Complete")); }, 1000);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Progress Threa Complete")));

    // A new start resets the bar and starts a new thread.
    controller.start();
    EXPECT_EQ(controller.threadsStarted(), 2);
    EXPECT_EQ(controller.progressView()->progressBarFrame().width(), 1.0);
    EXPECT_FLOAT_EQ(controller.progress(), 0.01f);
    // Destroyed while animating: the thread is stopped and joined, and no queued step runs later.
}

TEST(ProgressViewController, DestroyedWhileAnimatingLeavesNothingBehind) {
    auto controller = std::make_unique<ProgressViewController>();
    QWidget parent;
    controller->view()->setParent(&parent);
    controller->start();
    spinUntil([] { return false; }, 150);
    controller.reset();
    // Steps already queued are dropped with the controller.
    spinUntil([] { return false; }, 150);
    SUCCEED();
}

}  // namespace
