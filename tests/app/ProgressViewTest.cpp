// The progress screen: where it sits, how the bar glides, and its animation thread.
#include "app/ProgressView.h"
#include "app/ProgressViewController.h"
#include "platform/Bundle.h"
#include "platform/Log.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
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

TEST(ProgressView, ShowsItsPictureWithTheWhiteBarOverIt) {
    QTemporaryDir bundle;
    QImage card(200, 160, QImage::Format_ARGB32);
    card.fill(Qt::darkGray);
    ASSERT_TRUE(card.save(bundle.filePath(QStringLiteral("NowProcessing.png"))));
    Bundle::setBundleFolder(bundle.path());
    ProgressView view;
    Bundle::setBundleFolder({});
    view.resetProgress();
    view.setProgress(0.5f);
    for (int i = 0; i < 40; ++i) view.drawRect();  // settled at 50.5 points
    const QImage shown = view.grab().toImage();
    ASSERT_EQ(shown.size(), QSize(200, 160));
    const QRgb white = qRgb(255, 255, 255), grey = QColor(Qt::darkGray).rgb();
    EXPECT_EQ(shown.pixel(7, 148), white);
    EXPECT_EQ(shown.pixel(56, 148), white);
    EXPECT_EQ(shown.pixel(58, 148), grey);  // past the bar's end
    EXPECT_EQ(shown.pixel(6, 148), grey);   // before its start
    EXPECT_EQ(shown.pixel(20, 147), grey);  // one point high
    EXPECT_EQ(shown.pixel(20, 149), grey);
    EXPECT_EQ(shown.pixel(100, 80), grey);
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
}

TEST(ProgressViewController, DestroyedWhileAnimatingStopsItsThreadAndLeavesTheViewToItsParent) {
    LogCapture log;
    auto controller = std::make_unique<ProgressViewController>();
    QWidget parent;
    controller->view()->setParent(&parent);
    const QPointer<ProgressView> view = controller->progressView();
    controller->start();
    controller->setProgress(1.0f);
    spinUntil([&] { return view->progressBarFrame().width() > 30; });
    ASSERT_GT(view->progressBarFrame().width(), 30);

    // A step queued as the controller goes, as the thread may leave one.
    QMetaObject::invokeMethod(controller.get(), "callUpdate", Qt::QueuedConnection);
    controller.reset();
    // The destructor has stopped and joined the thread: its last line is already written.
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Progress Threa Complete")));
    ASSERT_FALSE(view.isNull());  // the parent's now
    // Queued steps went with the controller: a call queued after them finds the bar where it was.
    const double width = view->progressBarFrame().width();
    bool flushed = false;
    QMetaObject::invokeMethod(
        &parent, [&] { flushed = true; }, Qt::QueuedConnection);
    spinUntil([&] { return flushed; });
    ASSERT_TRUE(flushed);
    EXPECT_EQ(view->progressBarFrame().width(), width);
}

}  // namespace
