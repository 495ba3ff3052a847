// The camera app's workflow, driven through its real widgets on the offscreen platform: the toolbar,
// the alerts' buttons, the settings pane's Done. A scripted picker stands in for the camera.
#include "AppTestSupport.h"
#include "Fixtures.h"
#include "TestSupport.h"
#include "app/PlumeoAppDelegate.h"
#include "app/PlumeoViewController.h"
#include "app/ProgressView.h"
#include "app/ProgressViewController.h"
#include "imaging/ImageProcessorBase.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/Log.h"
#include "platform/PhotoAlbum.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "platform/multimedia/ImagePickerController.h"
#include "platform/multimedia/ScriptedImagePicker.h"
#include "platform/widgets/AlertView.h"
#include "platform/widgets/ImageView.h"
#include "platform/widgets/NavigationStack.h"
#include "preferences/QVRPreferenceTableViewController.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

namespace {

// Drives the app through its widgets; each test launches the app on the fixture's album folder and
// settings and works the scripted picker, the toolbar and the alerts.
class Workflow : public AppFixture {
protected:
    // Clicks the button `text` of the alert titled `title`; false when there is none.
    static bool clickAlertButton(const QString& title, const QString& text) {
        // Searches every alert with that title and clicks the first button, at any depth, whose
        // text matches; false when no alert or button fits.
        for (AlertView* alert : alerts()) {
            if (alert->title() != title) continue;
            for (QPushButton* button : alert->findChildren<QPushButton*>())
                if (button->text() == text) {
                    QTest::mouseClick(button, Qt::LeftButton);
                    return true;
                }
        }
        return false;
    }
    // Only .jpg files, sorted by name, so temporary or hidden files in the album are not counted.
    QStringList albumFiles() const {
        return QDir(albumPath_).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    }
    // Takes `picture` with the picker up, and waits until the album save has been told.
    bool shoot(const Image& picture) {
        // Returns false instead of asserting, since ASSERT macros can only be used in functions
        // returning void.
        if (!picker_) return false;
        QSignalSpy saved(controller_, &PlumeoViewControllerBase::saveFinished);
        pick(picture);
        // The save may be told during pick, before the wait starts; a count above zero covers
        // that.
        return saved.wait(20000) || saved.count() > 0;
    }
    // Void so that its assertions can end it when the picker is missing or refuses the shot.
    void pick(const Image& picture) {
        ASSERT_NE(picker_, nullptr);
        picker_->setPicture(picture);
        ASSERT_TRUE(picker_->takePicture());
    }
};

// A gradient encoded as JPEG and decoded back, so the pictures are real JPEG data; the dereference
// relies on decoding succeeding.
Image photo(int w = 640, int h = 480) { return *Image::fromData(jpegOf(gradientPicture(w, h))); }

}  // namespace

TEST_F(Workflow, FirstLaunchShowsTheIntroductionOnceWithItsFlagStoredFirst) {
    launch();
    const QList<AlertView*> shown = alerts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0]->title(), QStringLiteral("Instruction"));
    EXPECT_EQ(shown[0]->message(), QStringLiteral("Thanks for your using Plumeo. \nJust take a photo, and it "
                                                  "makes your picture sweet and lovely."));
    ASSERT_EQ(shown[0]->numberOfButtons(), 1);
    EXPECT_EQ(shown[0]->buttonTitleAtIndex(0), QStringLiteral("Close"));
    // The flag is on disk already while the introduction is still on screen.
    EXPECT_EQ(onDisk(SettingsKeys::kHasFinishedIntroduction), QVariant(true));
    EXPECT_EQ(pickersMade_, 1);  // the camera comes up with it
    EXPECT_TRUE(clickAlertButton(QStringLiteral("Instruction"), QStringLiteral("Close")));
    EXPECT_TRUE(waitUntil([] { return alerts().isEmpty(); }, 2000));

    // The next launch shows no introduction.
    window_.reset();
    launch();
    EXPECT_TRUE(alerts().isEmpty());
}

TEST_F(Workflow, LaunchIntoTheSettingsPaneAndBackWithDone) {
    store(SettingsKeys::kHasFinishedIntroduction, true);
    // Launching with the info view flag set opens the settings pane in place of the camera screen.
    store(SettingsKeys::kIsInfoView, true);
    launch();
    ASSERT_NE(controller_->infoNavigationbar(), nullptr);
    EXPECT_TRUE(controller_->infoNavigationbar()->isVisible());
    EXPECT_FALSE(controller_->isVisible());
    EXPECT_EQ(pickersMade_, 0);
    EXPECT_EQ(controller_->infoNavigationbar()->title(), QStringLiteral("Plumeo 3.05"));
    EXPECT_EQ(onDisk(SettingsKeys::kIsInfoView), QVariant(true));

    // The right button of the settings navigation bar is Done.
    QTest::mouseClick(controller_->infoNavigationbar()->rightButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return controller_->isVisible(); }, 3000));
    EXPECT_EQ(controller_->infoNavigationbar(), nullptr);
    EXPECT_TRUE(controller_->getImage().isNull());
    EXPECT_EQ(pickersMade_, 0);  // Done does not bring the camera up
    EXPECT_EQ(onDisk(SettingsKeys::kIsInfoView), QVariant(false));
}

TEST_F(Workflow, InfoThenDoneTwiceBuildsANewTableEachTime) {
    store(SettingsKeys::kHasFinishedIntroduction, true);
    launch();
    picker_->cancel();
    ASSERT_TRUE(waitUntil([&] { return controller_->picker() == nullptr; }, 2000));
    // A guarded pointer turns null when the table it watches is deleted.
    QPointer<QVRPreferenceTableViewController> first;
    for (int round = 0; round < 2; ++round) {
        click(controller_->infoButton());
        ASSERT_NE(controller_->myProductViewController(), nullptr);
        QPointer<QVRPreferenceTableViewController> table = controller_->myProductViewController();
        if (round == 0) first = table;
        if (round == 1) {
            EXPECT_TRUE(first.isNull()) << "the first table went with its pane; this one is new";
        }
        EXPECT_EQ(controller_->infoNavigationbar()->title(), QStringLiteral("Plumeo 3.05"));
        // The pane is filled from the bundle's settings, so it shows at least one section.
        EXPECT_GT(table->numberOfSectionsInTableView(table->tableView()), 0);  // the Root list
        EXPECT_EQ(onDisk(SettingsKeys::kIsInfoView), QVariant(true));
        QTest::mouseClick(controller_->infoNavigationbar()->rightButton(), Qt::LeftButton);
        // Done deletes the table along with its pane, so the next Info builds a new one.
        EXPECT_TRUE(waitUntil([&] { return table.isNull(); }, 3000));
        EXPECT_EQ(onDisk(SettingsKeys::kIsInfoView), QVariant(false));
    }
}

TEST_F(Workflow, CancelLeavesAnEmptyPhotoViewAndEveryButtonEnabled) {
    store(SettingsKeys::kHasFinishedIntroduction, true);
    launch();
    ASSERT_NE(picker_, nullptr);
    picker_->cancel();
    EXPECT_TRUE(waitUntil([&] { return controller_->picker() == nullptr; }, 2000));
    EXPECT_TRUE(controller_->getImage().isNull());
    EXPECT_TRUE(buttonsEnabled(true, true, true));
}

TEST_F(Workflow, OnePictureEndToEndIntoTheAlbumWithTheToolbarLockedMeanwhile) {
    store(SettingsKeys::kHasFinishedIntroduction, true);
    launch();
    QSignalSpy saved(controller_, &PlumeoViewControllerBase::saveFinished);
    // A 1600 by 1200 picture, large enough that processing takes a while.
    pick(photo(1600, 1200));
    // Locked from the moment the picture is taken until it is saved.
    ASSERT_TRUE(waitUntil([&] { return controller_->progressViewController() != nullptr; }, 5000));
    EXPECT_TRUE(buttonsEnabled(false, false, false));
    EXPECT_TRUE(controller_->progressViewController()->progressView()->isVisible());
    bool lockedThroughout = true;
    // Polls every 50 ms until the save is told; the second check leaves out the poll on which the
    // signal came, when the toolbar may already be unlocked.
    while (saved.isEmpty() && saved.wait(50) == false)
        if (saved.isEmpty()) lockedThroughout &= buttonsEnabled(false, false, false);
    ASSERT_EQ(saved.count(), 1);
    // The signal's first argument tells whether the save succeeded.
    EXPECT_TRUE(saved.first().first().toBool());
    EXPECT_TRUE(lockedThroughout);
    EXPECT_TRUE(buttonsEnabled(true, true, true));
    EXPECT_FALSE(controller_->progressViewController()->progressView()->isVisible());

    const QStringList files = albumFiles();
    ASSERT_EQ(files.size(), 1);
    QFile file(QDir(albumPath_).filePath(files.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray jpeg = file.readAll();
    // A JPEG starts with the bytes FF D8 FF.
    EXPECT_TRUE(jpeg.startsWith("\xff\xd8\xff"));
    EXPECT_TRUE(jpeg.contains("Plumeo effect=")) << "the EXIF description names the effect";
    EXPECT_TRUE(jpeg.contains(" seed="));
    const Image shown = controller_->getImage();
    ASSERT_FALSE(shown.isNull());
    // For the 1600 by 1200 picture, the larger side of the shown image is 801 pixels.
    EXPECT_EQ(std::max(shown.width(), shown.height()), 801);
    // The photo view fades in until it is fully opaque.
    EXPECT_TRUE(waitUntil([&] { return controller_->photoImageView()->alpha() == 1.0; }, 3000));

    // The save hint comes with the first save only.
    EXPECT_TRUE(clickAlertButton(QStringLiteral("Instruction"), QStringLiteral("Close")));
    EXPECT_EQ(onDisk(SettingsKeys::kHasFinishedSaveIntroduction), QVariant(true));
}

TEST_F(Workflow, TheSecondPictureReusesTheProcessorAndFreesTheFirstBufferOnlyOnceOffScreen) {
    store(SettingsKeys::kHasFinishedIntroduction, true);
    launch();
    ASSERT_TRUE(shoot(photo()));
    closeAlerts();
    ImageProcessorBase* processor = controller_->imageProcessor();
    ProgressViewController* progress = controller_->progressViewController();
    // A weak pointer watches the processor's buffer without keeping it alive, so its expiry shows
    // when the processor let it go.
    std::weak_ptr<PixelBuffer> firstBuffer = processor->data();
    ASSERT_FALSE(firstBuffer.expired());

    // The camera button empties the photo view and frees the buffer before the camera comes up.
    click(controller_->cameraButton());
    // The photo view was emptied before the processor let go of the buffer.
    EXPECT_TRUE(controller_->getImage().isNull());
    EXPECT_TRUE(controller_->photoImageView()->image().isNull());
    EXPECT_TRUE(firstBuffer.expired());

    ASSERT_TRUE(shoot(photo(480, 640)));
    // The second picture goes through the same processor and progress controller instances.
    EXPECT_EQ(controller_->imageProcessor(), processor);
    EXPECT_EQ(controller_->progressViewController(), progress);
    EXPECT_EQ(albumFiles().size(), 2);
    EXPECT_TRUE(alerts().isEmpty()) << "the save hint is shown once";
}

TEST_F(Workflow, AFailedSaveIsToldAndTheHintWaitsForAGoodOne) {
    store(SettingsKeys::kHasFinishedIntroduction, true);
    // An album folder that cannot be made (a file stands where its parent should be): fails for root too.
    QFile blocker(dir_.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The album path lies under a plain file, so the folder cannot be created.
    albumPath_ = dir_.filePath(QStringLiteral("blocker/album"));
    launch();
    QSignalSpy saved(controller_, &PlumeoViewControllerBase::saveFinished);
    pick(photo());
    ASSERT_TRUE(saved.wait(20000));
    // The signal's first argument is false: the save failed.
    EXPECT_FALSE(saved.first().first().toBool());
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_EQ(alerts()[0]->title(), QStringLiteral("Cannot Save Picture"));
    EXPECT_FALSE(controller_->getImage().isNull()) << "the picture stays on screen";
    EXPECT_TRUE(buttonsEnabled(true, true, true));
    // The save hint's flag is left unwritten, so the hint still comes with the first good save.
    EXPECT_EQ(onDisk(SettingsKeys::kHasFinishedSaveIntroduction), QVariant());
    EXPECT_TRUE(alerts()[0]->message().contains(QStringLiteral("album")))
        << alerts()[0]->message().toStdString();
}

TEST_F(Workflow, APictureThatCannotBeReadIsToldAndUnlocksTheToolbar) {
    store(SettingsKeys::kHasFinishedIntroduction, true);
    launch();
    QSignalSpy failed(controller_, &PlumeoViewControllerBase::processFailed);
    // A JPEG whose header reads but whose data is cut short.
    QByteArray cut = jpegOf(gradientPicture(640, 480));
    // Half of the encoded bytes are kept.
    cut.truncate(cut.size() / 2);
    pick(*Image::fromData(cut));
    ASSERT_TRUE(failed.wait(20000));
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_EQ(alerts()[0]->title(), QStringLiteral("Cannot Read Picture"));
    EXPECT_TRUE(buttonsEnabled(true, true, true));
    EXPECT_FALSE(controller_->progressViewController()->progressView()->isVisible());
    EXPECT_TRUE(albumFiles().isEmpty());
}

TEST_F(Workflow, DroppedOrShotFilesThatAreNotPicturesAreToldAndTheAppStaysUsable) {
    store(SettingsKeys::kHasFinishedIntroduction, true);
    launch();
    picker_->cancel();
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // An empty file, plain text and a GIF header, all named .jpg, so the name alone does not
    // decide how a file is read.
    const Case cases[] = {{"empty.jpg", {}}, {"text.jpg", "hello"}, {"gif.jpg", "GIF89a\x01\x00\x01\x00"}};
    for (const Case& c : cases) {
        const QString path = dir_.filePath(QString::fromLatin1(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        // Each file goes in as if it had been dropped or shot, and each must end in a single alert
        // that leaves the toolbar usable.
        controller_->takePictureFile(path);
        EXPECT_TRUE(waitUntil([] { return !alerts().isEmpty(); }, 10000)) << c.name;
        EXPECT_EQ(alerts().size(), 1) << c.name;
        closeAlerts();
        EXPECT_TRUE(buttonsEnabled(true, true, true)) << c.name;
    }
    // A missing file gives its alert at once, with no wait, and nothing reaches the album.
    controller_->takePictureFile(dir_.filePath(QStringLiteral("missing.jpg")));
    EXPECT_EQ(alerts().size(), 1);
    EXPECT_TRUE(albumFiles().isEmpty());
}

TEST_F(Workflow, WithoutUploadsTheToolbarHoldsTwoButtons) {
    store(SettingsKeys::kHasFinishedIntroduction, true);
    // Turns uploads off after the normal setup, before the toolbar is built from that flag.
    struct NoUploads : PlumeoViewController {
        using PlumeoViewController::PlumeoViewController;
        void setProp() override {
            PlumeoViewController::setProp();
            isUploadEnabled = false;
        }
    };
    launch<NoUploads>();
    QList<QAction*> buttons;
    // Only actions with text count, which leaves out spacers and separators.
    for (QAction* a : controller_->toolbar()->actions())
        if (!a->text().isEmpty()) buttons.append(a);
    EXPECT_EQ(buttons, (QList<QAction*>{controller_->cameraButton(), controller_->infoButton()}));
}

TEST_F(Workflow, UploadWithoutAPictureLocksTheToolbarUntilTheNoticeIsAnswered) {
    store(SettingsKeys::kHasFinishedIntroduction, true);
    launch();
    picker_->cancel();
    click(controller_->uploadButton());
    EXPECT_TRUE(buttonsEnabled(false, false, false));
    EXPECT_TRUE(clickAlertButton(QStringLiteral("Instruction"), QStringLiteral("OK")));
    EXPECT_TRUE(waitUntil([&] { return buttonsEnabled(true, true, true); }, 2000));
}

// The camera-screen adjustment: which views are hidden for which system version.
TEST(CameraScreenAdjustment, HidesTheCropOverlayPartsOnVersion2Only) {
    // Each case gives the system version, whether a camera is available, whether the overlay parts
    // end up hidden and whether the version line is logged.
    struct Case {
        const char* version;
        bool camera;
        bool hidden;
        bool versionLogged;
    };
    const Case cases[] = {
        {"2.2.1", true, true, true},
        {"3.0", true, false, true},
        {"12.0", true, false, true},
        {"2.2.1", false, false, false},
    };
    for (const Case& c : cases) {
        // screen > PLCropOverlay > [UIImageView, x > PLCropLCDLayer]
        QWidget screen;
        screen.setObjectName(QStringLiteral("cameraScreen"));
        auto* overlay = new QWidget(&screen);
        overlay->setObjectName(QStringLiteral("PLCropOverlay"));
        auto* image = new QLabel(overlay);
        image->setObjectName(QStringLiteral("UIImageView"));
        auto* holder = new QWidget(overlay);
        auto* lcd = new QWidget(holder);
        lcd->setObjectName(QStringLiteral("PLCropLCDLayer"));
        // The version and camera availability are overridden per case, before the controller is
        // made.
        Device::setSystemVersionOverride(QString::fromLatin1(c.version));
        ImagePickerController::setCameraAvailableForTesting(c.camera);
        LogCapture log;
        PlumeoViewController controller;
        controller.willShowViewController(nullptr, &screen, true);
        EXPECT_EQ(image->isHidden(), c.hidden) << c.version;
        EXPECT_EQ(lcd->isHidden(), c.hidden) << c.version;
        // The version is logged only when a camera is available, in both version 2 and later
        // cases.
        EXPECT_EQ(log.lines().contains(QStringLiteral("iPhone OS version: %1").arg(c.version)),
                  c.versionLogged);
        EXPECT_EQ(log.lines().contains(QStringLiteral("this is 2.x version")), c.hidden);
    }
    // A tree without the overlay, and no tree at all: nothing hidden, nothing thrown.
    Device::setSystemVersionOverride(QStringLiteral("2.0"));
    ImagePickerController::setCameraAvailableForTesting(true);
    LogCapture log;
    PlumeoViewController controller;
    QWidget plain;
    auto* child = new QLabel(&plain);
    controller.willShowViewController(nullptr, &plain, true);
    EXPECT_FALSE(child->isHidden());
    // With no tree at all the adjustment logs its failure line and throws nothing.
    controller.willShowViewController(nullptr, nullptr, true);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Failt to hack camera view")));
    // The overrides are cleared so later tests see the real version and camera.
    Device::setSystemVersionOverride({});
    ImagePickerController::setCameraAvailableForTesting(std::nullopt);
}

TEST(CameraScreenAdjustment, SearchIsPreOrderAndMatchesAnywhereInTheDescription) {
    QWidget root;
    root.setObjectName(QStringLiteral("root"));
    auto* a = new QWidget(&root);
    a->setObjectName(QStringLiteral("a"));
    auto* deep = new QWidget(a);
    deep->setObjectName(QStringLiteral("xxPLCropOverlayxx"));
    auto* b = new QWidget(&root);
    b->setObjectName(QStringLiteral("PLCropOverlay"));
    // The search goes depth first, parent before children, so the deep widget under `a` is found
    // before its sibling `b`, and a name only has to contain the text to match.
    EXPECT_EQ(PlumeoViewControllerBase::view(&root, QStringLiteral("PLCropOverlay")), deep);
    // The root itself matches through its class name, which is part of what the search looks at.
    EXPECT_EQ(PlumeoViewControllerBase::view(&root, QStringLiteral("QWidget")), &root);  // the class name
    EXPECT_EQ(PlumeoViewControllerBase::view(&root, QStringLiteral("Nothing")), nullptr);
}

TEST_F(Workflow, ABundleFolderWithoutResourcesGivesNoSoundAnEmptyPaneAndStillWorks) {
    store(SettingsKeys::kHasFinishedIntroduction, true);
    QTemporaryDir emptyBundle;
    // An empty bundle folder is set before launch, so the app starts without any of its resources.
    Bundle::setBundleFolder(emptyBundle.path());
    launch();
    ASSERT_TRUE(shoot(photo()));
    EXPECT_EQ(albumFiles().size(), 1);
    closeAlerts();
    click(controller_->infoButton());
    QVRPreferenceTableViewController* table = controller_->myProductViewController();
    ASSERT_NE(table, nullptr);
    // Counts the rows of every section; with no settings list in the bundle the total is zero.
    int rows = 0;
    for (int section = 0; section < table->numberOfSectionsInTableView(table->tableView()); ++section)
        rows += table->numberOfRowsInSection(table->tableView(), section);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(controller_->infoNavigationbar()->title(), QStringLiteral("Plumeo 3.05"));
    // The normal bundle folder is restored for later tests.
    Bundle::setBundleFolder({});
}
