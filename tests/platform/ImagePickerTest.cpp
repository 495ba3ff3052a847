/*
 * Tests the image-picking controllers against a real, shown host window: the scripted source, the
 * open-photo dialog, the camera picker on a machine with no camera, the camera screen widget and
 * viewDescription. A Recorder stands in as the delegate and logs each picture, cancel and
 * announced screen, and a Host gives the pickers a visible parent. Outcomes arrive through the
 * event loop, so tests wait with waitUntil or settle. Before checking that a screen is gone, they
 * flush deferred deletes.
 */
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "platform/multimedia/CameraImagePicker.h"
#include "platform/multimedia/CameraScreen.h"
#include "platform/multimedia/FileImagePicker.h"
#include "platform/multimedia/ScriptedImagePicker.h"
#include "platform/widgets/AlertView.h"
#include "platform/widgets/ViewDescription.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "TestSupport.h"

namespace {

// Delivers only the pending DeferredDelete events, for every receiver. Widgets scheduled with
// deleteLater are destroyed here, so a QPointer to them reads null afterwards.
void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Lets the event loop deliver what is queued (a posted outcome needs one pass).
void settle() {
    // Called before asserting that no outcome came, so a count of zero means nothing was queued
    // rather than not yet delivered.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// A delegate that records every picture, every cancel and every announced screen. afterOutcome
// runs after the outcome is recorded, so a test can act from inside the callback, for example by
// deleting the picker.
struct Recorder : ImagePickerDelegate {
    void didFinishPickingImage(ImagePickerController* picker, const Image& image) override {
        picked.push_back(image);
        if (afterOutcome) afterOutcome(picker);
    }
    void imagePickerControllerDidCancel(ImagePickerController* picker) override {
        ++cancelled;
        if (afterOutcome) afterOutcome(picker);
    }
    void willShowViewController(ImagePickerController*, QWidget* screen, bool) override {
        // Held as QPointer so a test can later check whether the screen was destroyed without
        // touching a dangling pointer.
        screens.emplace_back(screen);
        // Visibility at the moment of the call; the scripted picker is expected to announce its
        // screen before showing it, so this reads false there.
        visibleWhenTold.push_back(screen->isVisible());
    }
    // Pictures and cancels together; tests that want exactly one outcome of either kind wait for
    // this to reach 1.
    int outcomes() const { return int(picked.size()) + cancelled; }

    std::vector<Image> picked;
    int cancelled = 0;
    std::vector<QPointer<QWidget>> screens;
    std::vector<bool> visibleWhenTold;
    std::function<void(ImagePickerController*)> afterOutcome;
};

// A 320x480 window, shown so that screens parented to it can themselves become visible.
struct Host {
    Host() {
        window.resize(320, 480);
        window.show();
    }
    QWidget window;
};

// Returns the path so it can be used inline. A failed save is only an EXPECT, so the test goes on
// and fails later where the file is read.
QString writePicture(const QString& path, QSize size) {
    EXPECT_TRUE(gradientPicture(size.width(), size.height()).save(path, "PNG"));
    return path;
}

// ---- the scripted source ---------------------------------------------------------------------

TEST(ScriptedImagePicker, ShowsItsScreenThenHandsThePictureFromTheEventLoop) {
    Host host;
    Recorder delegate;
    ScriptedImagePicker picker(&host.window);
    picker.setDelegate(&delegate);
    const Image image = imageFromQImage(gradientPicture(40, 30));
    picker.setPicture(image);

    picker.present(true);
    ASSERT_EQ(delegate.screens.size(), 1u);
    QWidget* screen = delegate.screens[0];
    EXPECT_EQ(screen, picker.screen());
    EXPECT_EQ(screen->objectName(), QStringLiteral("scriptedPickerScreen"));
    // The screen is announced before it is shown, so the delegate sees it still hidden.
    EXPECT_FALSE(delegate.visibleWhenTold[0]) << "told before it shows";
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(screen->parentWidget(), &host.window);
    EXPECT_EQ(screen->geometry(), host.window.rect());
    // Resizing the host after presenting checks that the screen keeps filling the host's rect, not
    // just its size at present time.
    host.window.resize(300, 400);
    EXPECT_EQ(screen->geometry(), host.window.rect()) << "follows the host's size";

    ASSERT_TRUE(picker.takePicture());
    // takePicture only queues the outcome; the delegate hears of it on a later event-loop pass.
    EXPECT_EQ(delegate.outcomes(), 0) << "never from inside the call";
    ASSERT_TRUE(waitUntil([&] { return delegate.outcomes() == 1; }));
    ASSERT_EQ(delegate.picked.size(), 1u);
    EXPECT_EQ(delegate.picked[0].buffer(), image.buffer());

    picker.dismiss(true);
    // Dismissing schedules the screen's deletion, so deferred deletes are flushed before the
    // QPointer is checked.
    runDeferredDeletes();
    EXPECT_TRUE(delegate.screens[0].isNull()) << "the screen goes with the picker";
    EXPECT_FALSE(picker.isPresented());
}

// Three refusals: not presented, an empty Image, and a file that cannot be decoded. Each returns a
// false Status and posts nothing. The decode failure's message names the file. A cancel afterwards
// still reaches the delegate.
TEST(ScriptedImagePicker, RefusesWhatItCannotHandOver) {
    Host host;
    QTemporaryDir dir;
    Recorder delegate;
    ScriptedImagePicker picker(&host.window);
    picker.setDelegate(&delegate);
    picker.setPicture(imageFromQImage(gradientPicture(4, 4)));
    EXPECT_FALSE(picker.takePicture()) << "not up";
    picker.present(false);
    picker.setPicture(Image());
    EXPECT_FALSE(picker.takePicture()) << "no picture";
    QFile broken(dir.filePath(QStringLiteral("broken.jpg")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("\xFF\xD8\xFF\xE0 not really a JPEG");
    broken.close();
    picker.setPicture(broken.fileName());
    const Status status = picker.takePicture();
    EXPECT_FALSE(status);
    EXPECT_TRUE(status.message().contains(QStringLiteral("broken.jpg"))) << status.message().toStdString();
    // Lets anything that might have been queued arrive before the count is checked.
    settle();
    EXPECT_EQ(delegate.outcomes(), 0);

    picker.cancel();
    ASSERT_TRUE(waitUntil([&] { return delegate.cancelled == 1; }));
}

TEST(ScriptedImagePicker, ShootsOnPresentOrCancelsWhenTheFileCannotBeRead) {
    Host host;
    QTemporaryDir dir;
    const QString path = writePicture(dir.filePath(QStringLiteral("shot.png")), {64, 48});
    // One picker per pass. With shoot-on-present, present alone yields the outcome: the 64-wide
    // picture for the real file, and a cancel for the missing path.
    for (const bool readable : {true, false}) {
        Recorder delegate;
        ScriptedImagePicker picker(&host.window);
        picker.setDelegate(&delegate);
        picker.setShootOnPresent(true);
        picker.setPicture(readable ? path : dir.filePath(QStringLiteral("missing.png")));
        picker.present(false);
        ASSERT_TRUE(waitUntil([&] { return delegate.outcomes() == 1; }));
        if (readable) {
            ASSERT_EQ(delegate.picked.size(), 1u);
            EXPECT_EQ(delegate.picked[0].width(), 64);
        } else {
            EXPECT_EQ(delegate.cancelled, 1);
        }
    }
}

// First, a picture taken and then dismissed before the event loop runs must never reach the
// delegate. Second, the delegate deletes the picker from inside its cancel callback, and the
// screen must still end up destroyed.
TEST(ScriptedImagePicker, TellsNothingAfterDismissAndMayBeDeletedByItsDelegate) {
    Host host;
    Recorder delegate;
    {
        ScriptedImagePicker picker(&host.window);
        picker.setDelegate(&delegate);
        picker.setPicture(imageFromQImage(gradientPicture(4, 4)));
        picker.present(false);
        ASSERT_TRUE(picker.takePicture());
        picker.dismiss(false);
        settle();
        EXPECT_EQ(delegate.outcomes(), 0);
    }
    auto* picker = new ScriptedImagePicker(&host.window);
    picker->setDelegate(&delegate);
    // The delete happens within the delegate call itself, so this exercises a picker being
    // destroyed while it is calling out.
    delegate.afterOutcome = [](ImagePickerController* p) { delete p; };
    picker->present(false);
    picker->cancel();
    ASSERT_TRUE(waitUntil([&] { return delegate.cancelled == 1; }));
    runDeferredDeletes();
    EXPECT_TRUE(delegate.screens.back().isNull());
}

// ---- the open-photo dialog -------------------------------------------------------------------

class FileImagePickerTest : public ::testing::Test {
protected:
    // Fresh defaults for each test, two folders, and "first" remembered as the last photo folder.
    // The non-native dialog gives a QFileDialog widget that the test can select in and accept.
    void SetUp() override {
        UserDefaults::setStandard(std::make_unique<UserDefaults>());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("first")));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("second")));
        UserDefaults::standard().setObject(folder("first"), SettingsKeys::kLastPhotoFolder);
        picker.setDelegate(&delegate);
        picker.setUseNativeDialog(false);
    }
    // Replaces the standard defaults again, so a remembered folder under the deleted temporary
    // directory does not carry over to later tests.
    void TearDown() override { UserDefaults::setStandard(std::make_unique<UserDefaults>()); }
    QString folder(const char* name) const { return QDir(dir.path()).filePath(QString::fromLatin1(name)); }
    // Acts as the user choosing a file in the dialog that is up; the test fails if none is up.
    void choose(const QString& path) {
        QFileDialog* dialog = picker.dialog();
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(path);
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, as its Open button does
    }

    // Member order matters: the directory and host are built before the picker and destroyed after
    // it, so the picker's parent window outlives it.
    QTemporaryDir dir;
    Host host;
    Recorder delegate;
    FileImagePicker picker{&host.window};
};

TEST_F(FileImagePickerTest, OpensInTheFolderUsedLastAndRemembersTheNewOne) {
    const QString photo =
        writePicture(QDir(folder("second")).filePath(QStringLiteral("photo.png")), {50, 20});
    picker.present(true);
    QFileDialog* dialog = picker.dialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(delegate.screens.size(), 1u);
    EXPECT_EQ(delegate.screens[0], dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->parentWidget(), &host.window);
    // The dialog opens in the remembered "first" folder, not in the folder holding the photo.
    EXPECT_EQ(dialog->directory().absolutePath(), folder("first"));

    choose(photo);
    ASSERT_TRUE(waitUntil([&] { return delegate.outcomes() == 1; }));
    ASSERT_EQ(delegate.picked.size(), 1u);
    EXPECT_EQ(delegate.picked[0].width(), 50);
    // Once the pick succeeds, the remembered value becomes the chosen file's folder, not the file
    // path.
    EXPECT_EQ(UserDefaults::standard().stringForKey(SettingsKeys::kLastPhotoFolder), folder("second"));

    picker.dismiss(false);
    // A second presentation opens in the newly remembered folder. Rejecting that dialog reports a
    // cancel.
    picker.present(false);
    ASSERT_NE(picker.dialog(), nullptr);
    EXPECT_EQ(picker.dialog()->directory().absolutePath(), folder("second"));
    picker.dialog()->reject();
    ASSERT_TRUE(waitUntil([&] { return delegate.cancelled == 1; }));
}

// When the chosen file cannot be read, the dialog closes and an alert naming the file appears, and
// the delegate hears nothing. Its first button brings up a new dialog, which is announced as a
// second screen.
TEST_F(FileImagePickerTest, AnUnreadableFileIsExplainedAndTheDialogComesBack) {
    QFile garbage(QDir(folder("second")).filePath(QStringLiteral("garbage.jpg")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("<b>not a picture</b>");
    garbage.close();
    picker.present(false);
    choose(garbage.fileName());
    ASSERT_TRUE(waitUntil([&] { return picker.alert() != nullptr; }));
    AlertView* alert = picker.alert();
    EXPECT_TRUE(alert->message().contains(QStringLiteral("garbage.jpg"))) << alert->message().toStdString();
    EXPECT_EQ(picker.dialog(), nullptr);
    settle();
    EXPECT_EQ(delegate.outcomes(), 0) << "the delegate hears only of a picture it can use";

    alert->buttonAtIndex(0)->click();
    ASSERT_NE(picker.dialog(), nullptr) << "the dialog again";
    EXPECT_EQ(delegate.screens.size(), 2u);
    picker.dialog()->reject();
    ASSERT_TRUE(waitUntil([&] { return delegate.cancelled == 1; }));
}

// A remembered folder that no longer exists is not used. startFolder returns some other path that
// is an existing directory.
TEST_F(FileImagePickerTest, AFolderThatHasGoneIsNotWhereItOpens) {
    const QString gone = folder("gone");
    UserDefaults::standard().setObject(gone, SettingsKeys::kLastPhotoFolder);
    const QString start = FileImagePicker::startFolder();
    EXPECT_NE(start, gone);
    EXPECT_TRUE(QFileInfo(start).isDir()) << start.toStdString();
}

// ---- the camera picker, without a camera ---------------------------------------------------------

TEST(CameraImagePicker, WithoutACameraOpensThePhotoDialogAndAFailureAlertsOnceThenOffersIt) {
    // Not a fixture test, so it sets fresh defaults itself.
    UserDefaults::setStandard(std::make_unique<UserDefaults>());
    Host host;
    Recorder delegate;
    CameraImagePicker picker(&host.window);  // no multimedia work yet
    picker.setDelegate(&delegate);
    // The rest assumes there is no camera, so that presenting falls back to the photo dialog.
    if (ImagePickerController::isSourceTypeAvailable(ImagePickerController::SourceType::Camera))
        GTEST_SKIP() << "this machine has a camera";
    picker.present(false);
    ASSERT_NE(picker.filePicker(), nullptr);
    QFileDialog* dialog = picker.filePicker()->dialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(delegate.screens.size(), 1u);
    EXPECT_EQ(delegate.screens[0], dialog) << "the dialog's showing is told as the picker's own";
    EXPECT_EQ(picker.cameraScreen(), nullptr);

    // Two failures in a row give a single alert under the host, and its text starts with the first
    // failure's message, kept as given.
    picker.cameraFailed(QStringLiteral("<b>Device or resource busy</b>"));
    picker.cameraFailed(QStringLiteral("a second failure"));
    ASSERT_NE(picker.alert(), nullptr);
    EXPECT_EQ(host.window.findChildren<AlertView*>().size(), 1);
    EXPECT_TRUE(picker.alert()->message().startsWith(QStringLiteral("<b>Device or resource busy</b>")));

    picker.alert()->buttonAtIndex(0)->click();
    // Closing the alert while the dialog is still up reuses that dialog rather than opening
    // another.
    EXPECT_EQ(picker.filePicker()->dialog(), dialog) << "the dialog that was up stays, no second one";

    // A failure while no dialog is up (the camera screen's case): the alert, then the dialog.
    picker.filePicker()->dismiss(false);
    // Starts afresh and then closes the dialog, so the next failure arrives with no dialog up.
    picker.dismiss(false);
    picker.present(false);
    picker.filePicker()->dismiss(false);
    picker.cameraFailed(QStringLiteral("Camera refused"));
    ASSERT_NE(picker.alert(), nullptr);
    EXPECT_EQ(picker.filePicker()->dialog(), nullptr);
    picker.alert()->buttonAtIndex(0)->click();
    ASSERT_NE(picker.filePicker()->dialog(), nullptr) << "falls back to the photo dialog";
    picker.filePicker()->dialog()->reject();
    ASSERT_TRUE(waitUntil([&] { return delegate.cancelled == 1; }));
    // The cancel is the only outcome; camera failures never reach the delegate as outcomes.
    EXPECT_EQ(delegate.outcomes(), 1);
    picker.dismiss(false);
    runDeferredDeletes();
    // After dismissing and flushing deferred deletes, no alert is left under the host.
    EXPECT_TRUE(host.window.findChildren<AlertView*>().isEmpty());
}

TEST(CameraScreen, MirrorsThePreviewAndHasItsButtons) {
    CameraScreen screen;
    screen.resize(320, 480);
    // Left half red, right half blue, so a mirrored preview shows blue on its left edge.
    QImage frame(320, 240, QImage::Format_RGB32);
    QPainter p(&frame);
    p.fillRect(0, 0, 160, 240, Qt::red);
    p.fillRect(160, 0, 160, 240, Qt::blue);
    p.end();
    screen.setFrame(frame);
    QWidget* viewfinder = screen.findChild<QWidget*>(QStringLiteral("viewfinder"));
    ASSERT_NE(viewfinder, nullptr);
    const QImage shown = viewfinder->grab().toImage();
    // Samples the middle row 5 pixels in from each edge, away from any border the viewfinder might
    // draw.
    const int y = shown.height() / 2;
    EXPECT_EQ(shown.pixelColor(5, y), QColor(Qt::blue)) << "the right of the frame shows on the left";
    EXPECT_EQ(shown.pixelColor(shown.width() - 5, y), QColor(Qt::red));

    auto* shutter = screen.findChild<QPushButton*>(QStringLiteral("shutterButton"));
    auto* cancel = screen.findChild<QPushButton*>(QStringLiteral("cancelButton"));
    auto* choose = screen.findChild<QPushButton*>(QStringLiteral("choosePhotoButton"));
    ASSERT_TRUE(shutter && cancel && choose);
    // The shutter starts disabled; setShutterEnabled turns it on.
    EXPECT_FALSE(shutter->isEnabled()) << "until the camera is ready";
    EXPECT_EQ(choose->text(), QStringLiteral("Choose Photo\u2026"));
    int chosen = 0;
    QObject::connect(&screen, &CameraScreen::choosePhotoPressed, [&] { ++chosen; });
    choose->click();
    EXPECT_EQ(chosen, 1);
}

// Both Return and Enter emit shutterPressed, but only while the shutter is enabled. The first key
// press, made while it is disabled, counts nothing. StrongFocus lets the screen take focus to
// receive these keys.
TEST(CameraScreen, ReturnAndEnterPressTheShutterOnlyWhenItIsEnabled) {
    CameraScreen screen;
    int shots = 0;
    QObject::connect(&screen, &CameraScreen::shutterPressed, [&] { ++shots; });
    QTest::keyClick(&screen, Qt::Key_Return);
    EXPECT_EQ(shots, 0) << "no frame yet: the shutter is off";
    screen.setShutterEnabled(true);
    QTest::keyClick(&screen, Qt::Key_Return);
    QTest::keyClick(&screen, Qt::Key_Enter);
    EXPECT_EQ(shots, 2);
    EXPECT_EQ(screen.focusPolicy(), Qt::StrongFocus);
}

// The class name, then "#" and the object name when there is one; a null widget gives an empty
// string. CameraScreen is expected to carry the object name "cameraScreen" without being given
// one.
TEST(ViewDescription, IsTheClassNameThenTheObjectName) {
    QPushButton named;
    named.setObjectName(QStringLiteral("shutterButton"));
    QWidget plain;
    CameraScreen screen;
    struct Case {
        const QWidget* widget;
        QString expected;
    };
    for (const Case& c :
         {Case{&named, QStringLiteral("QPushButton#shutterButton")}, Case{&plain, QStringLiteral("QWidget")},
          Case{&screen, QStringLiteral("CameraScreen#cameraScreen")}, Case{nullptr, QString()}})
        EXPECT_EQ(viewDescription(c.widget), c.expected);
}

}  // namespace
