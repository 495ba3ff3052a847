// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Plumeo developers
//
// The app's camera picker with the test camera: a live, mirrored viewfinder whose shutter waits for
// the first frame, a still as the camera sees it (unmirrored), an unplug told in
// an alert. Each test sets up its cameras before the multimedia back-end starts, so each runs in a
// process of its own (as ctest runs them).
#include "TestSupport.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "platform/multimedia/CameraImagePicker.h"
#include "platform/multimedia/CameraScreen.h"
#include "platform/widgets/AlertView.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

namespace {

struct Recorder : ImagePickerDelegate {
    std::optional<Image> picked;
    int cancels = 0;
    void didFinishPickingImage(ImagePickerController*, const Image& image) override { picked = image; }
    void imagePickerControllerDidCancel(ImagePickerController*) override { ++cancels; }
};

// The camera's colours: white at the left of the top row of the bars, blue at its right.
bool whiteish(QColor c) { return c.red() > 180 && c.green() > 180 && c.blue() > 180; }
bool blueish(QColor c) { return c.blue() > 150 && c.red() < 90 && c.green() < 90; }

class CameraPicker : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(320, 480);
        host.show();
        picker.setDelegate(&recorder);
    }
    bool viewfinderLive() {
        return waitUntil(
            [&] { return picker.cameraScreen() && picker.cameraScreen()->shutterButton()->isEnabled(); });
    }
    QWidget host;
    Recorder recorder;
    CameraImagePicker picker{&host};
};

}  // namespace

TEST_F(CameraPicker, TheViewfinderIsMirroredAndTheStillIsNot) {
    qunsetenv("PLUMEO_TEST_CAMERA_UNPLUG_FILE");
    picker.present(false);
    ASSERT_TRUE(viewfinderLive());
    QWidget* viewfinder = picker.cameraScreen()->findChild<QWidget*>(QStringLiteral("viewfinder"));
    ASSERT_NE(viewfinder, nullptr);
    const QImage shown = viewfinder->grab().toImage();
    // A 640 x 480 frame covers the 320-point-wide viewfinder cropped at its sides: the left edge
    // shows the sixth bar (red) when mirrored, the second (yellow) when not.
    const QColor left = shown.pixelColor(5, shown.height() / 6);
    EXPECT_TRUE(left.red() > 180 && left.green() < 90)
        << "the right of the frame shows on the left: " << left.name().toStdString();
    picker.shutter();
    ASSERT_TRUE(waitUntil([&] { return recorder.picked.has_value(); }));
    const QImage still = *qimagePixels(*recorder.picked);
    // Qt 6.4's GStreamer back-end takes the still from the viewfinder's stream (it names no still
    // sizes of its own): a frame of the viewfinder's format, the smallest that covers the screen.
    EXPECT_EQ(still.size(), QSize(640, 480));
    EXPECT_TRUE(whiteish(still.pixelColor(still.width() / 14, still.height() / 6)));
    EXPECT_TRUE(blueish(still.pixelColor(13 * still.width() / 14, still.height() / 6)));
}

TEST_F(CameraPicker, AnUnplugInTheViewfinderIsToldAndOffersTheDialog) {
    QTemporaryDir dir;
    const QString plug = dir.filePath(QStringLiteral("plugged"));
    QFile file(plug);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("PLUMEO_TEST_CAMERA_UNPLUG_FILE", plug.toLocal8Bit());
    picker.present(false);
    ASSERT_TRUE(viewfinderLive());
    ASSERT_TRUE(QFile::remove(plug));
    ASSERT_TRUE(waitUntil([&] { return picker.alert() != nullptr; }));
    EXPECT_TRUE(picker.alert()->message().startsWith(QStringLiteral("The camera was disconnected.")))
        << picker.alert()->message().toStdString();
    EXPECT_EQ(picker.cameraScreen() ? picker.cameraScreen()->isVisible() : false, false);
    qunsetenv("PLUMEO_TEST_CAMERA_UNPLUG_FILE");
}

// A camera that opens but never sends a frame calls itself active all the same: the shutter stays off,
// and the start time-out ends in the "did not start" alert.
TEST_F(CameraPicker, ACameraThatSendsNoFrameEndsInTheDidNotStartAlert) {
    qputenv("PLUMEO_TEST_CAMERA_DEAD", "1");
    picker.present(false);
    ASSERT_TRUE(waitUntil([&] { return picker.cameraScreen() != nullptr; }));
    ASSERT_TRUE(
        waitUntil([&] { return picker.alert() != nullptr; }, CameraImagePicker::kStartTimeoutMs + 10000));
    EXPECT_TRUE(picker.alert()->message().startsWith(QStringLiteral("The camera did not start.")))
        << picker.alert()->message().toStdString();
    qunsetenv("PLUMEO_TEST_CAMERA_DEAD");
}

// The self-timer, remembered in the settings: the countdown shows its digits and takes the still
// at zero (3 s after it starts, not before); the shutter again, or Esc, stops it.
TEST_F(CameraPicker, TheSelfTimerCountsDownThenShootsAndCanBeStopped) {
    UserDefaults::setStandard(std::make_unique<UserDefaults>());
    picker.present(false);
    ASSERT_TRUE(viewfinderLive());
    CameraScreen* screen = picker.cameraScreen();
    EXPECT_EQ(screen->selfTimer(), 0);
    QTest::keyClick(screen, Qt::Key_T);
    EXPECT_EQ(screen->selfTimer(), 3);
    EXPECT_EQ(UserDefaults::standard().integerForKey(SettingsKeys::kCameraSelfTimer), 3);

    // Stopped by the shutter, then by Esc: no still.
    for (bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape);
        picker.shutter();
        ASSERT_TRUE(picker.isCountingDown());
        EXPECT_TRUE(screen->countdown()->isVisible());
        EXPECT_EQ(qobject_cast<QLabel*>(screen->countdown())->text(), QStringLiteral("3"));
        if (byEscape)
            EXPECT_TRUE(picker.escape());
        else
            picker.shutter();
        EXPECT_FALSE(picker.isCountingDown());
        EXPECT_FALSE(screen->countdown()->isVisible());
    }
    EXPECT_FALSE(picker.escape()) << "with no countdown, Esc is the picker's Cancel";

    QElapsedTimer clock;
    clock.start();
    picker.shutter();
    ASSERT_TRUE(
        waitUntil([&] { return qobject_cast<QLabel*>(screen->countdown())->text() == QStringLiteral("1"); }));
    EXPECT_FALSE(recorder.picked.has_value());
    ASSERT_TRUE(waitUntil([&] { return recorder.picked.has_value(); }));
    EXPECT_GE(clock.elapsed(), 3000) << "the still comes at zero, not before";
}
