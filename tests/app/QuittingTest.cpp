// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Plumeo developers
//
// Quitting takes one path, whatever asks for it: a picture in flight is finished and saved first,
// while the event loop keeps running, and nothing temporary is left in the album.
#include "AppTestSupport.h"
#include "Fixtures.h"
#include "TestSupport.h"
#include "platform/QuitSignals.h"
#include "platform/SettingsKeys.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <csignal>
#include <future>

namespace {

using namespace std::chrono_literals;

class Quitting : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        store(SettingsKeys::kHasFinishedIntroduction, true);
        store(SettingsKeys::kHasFinishedSaveIntroduction, true);
        // Every save waits until the test lets it go: a slow disk.
        PhotoAlbum::setBeforeSaveForTesting([released = released_] { released.wait(); });
    }
    void TearDown() override {
        releaseSaves();
        PhotoAlbum::setBeforeSaveForTesting({});
        AppFixture::TearDown();
    }
    void releaseSaves() {
        if (!releasedYet_) release_.set_value();
        releasedYet_ = true;
    }
    void takePicture() {
        ASSERT_NE(picker_, nullptr);
        picker_->setPicture(*Image::fromData(jpegOf(gradientPicture(640, 480))));
        ASSERT_TRUE(picker_->takePicture());
        ASSERT_TRUE(waitUntil([&] { return controller_->isPictureInFlight(); }));
    }
    bool savingShown() const { return window_->savingNotice() && window_->savingNotice()->isVisible(); }
    // Every file in the album, hidden temporary files included.
    QStringList albumEntries() const {
        return QDir(albumPath_).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
    bool releasedYet_ = false;
};

// The quit signals are the process's: installed once, they close whichever window the test has up.
PlumeoWindow* signalledWindow = nullptr;
void installQuitSignalsOnce() {
    static const bool installed = [] {
        EXPECT_TRUE(QuitSignals::install([](int) {
            if (signalledWindow) signalledWindow->close();
        }));
        return true;
    }();
    (void)installed;
}

}  // namespace

TEST_F(Quitting, APictureInFlightIsSavedFirstWhateverAsksToQuit) {
    installQuitSignalsOnce();
    const struct {
        const char* how;
        std::function<void(PlumeoWindow*)> quit;
    } cases[] = {
        {"Ctrl+Q", [](PlumeoWindow* w) { QTest::keyClick(w, Qt::Key_Q, Qt::ControlModifier); }},
        {"close button", [](PlumeoWindow* w) { w->close(); }},
        {"SIGTERM", [](PlumeoWindow*) { std::raise(SIGTERM); }},
        {"SIGHUP", [](PlumeoWindow*) { std::raise(SIGHUP); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        QDir(albumPath_).removeRecursively();
        launch();
        signalledWindow = window_.get();
        takePicture();
        c.quit(window_.get());
        // Here the save is held on the album's thread: a close that waited for it would never return.
        ASSERT_TRUE(waitUntil([&] { return savingShown(); }));
        EXPECT_TRUE(window_->isVisible());
        EXPECT_TRUE(controller_->isPictureInFlight());
        c.quit(window_.get());  // asking again changes nothing
        releaseSaves();
        ASSERT_TRUE(waitUntil([&] { return !window_->isVisible(); }));
        EXPECT_FALSE(controller_->isPictureInFlight());
        const QStringList entries = albumEntries();
        ASSERT_EQ(entries.size(), 1) << entries.join(u' ').toStdString();
        EXPECT_TRUE(entries.first().endsWith(QStringLiteral(".jpg")));
        signalledWindow = nullptr;
        window_.reset();
        album_.reset();
        // The next case holds its save again.
        release_ = std::promise<void>();
        released_ = release_.get_future().share();
        releasedYet_ = false;
        PhotoAlbum::setBeforeSaveForTesting([released = released_] { released.wait(); });
    }
}

TEST_F(Quitting, WithNothingInFlightTheWindowClosesAtOnce) {
    launch();
    window_->close();
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(window_->savingNotice(), nullptr);
}

TEST_F(Quitting, AStuckSaveLeadsToTheQuestionAndWaitKeepsWaiting) {
    launch();
    window_->setQuitAnywayAfter(50ms);
    takePicture();
    window_->close();
    ASSERT_TRUE(waitUntil([&] { return alerts().size() == 1; }));
    AlertView* question = alerts().first();
    EXPECT_EQ(question->title(), QStringLiteral("Still Saving"));
    EXPECT_EQ(question->buttonTitleAtIndex(0), QStringLiteral("Wait"));
    EXPECT_EQ(question->buttonTitleAtIndex(1), QStringLiteral("Quit Anyway"));
    QTest::mouseClick(question->buttonAtIndex(0), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return alerts().isEmpty(); }));
    EXPECT_TRUE(window_->isVisible());
    releaseSaves();
    ASSERT_TRUE(waitUntil([&] { return !window_->isVisible(); }));
    EXPECT_EQ(QDir(albumPath_).entryList({QStringLiteral("*.jpg")}, QDir::Files).size(), 1);
}

TEST_F(Quitting, TheAppClearsTemporaryFilesAKilledRunLeftInItsAlbum) {
    ASSERT_TRUE(QDir().mkpath(albumPath_));
    const QString stale = QDir(albumPath_).filePath(QStringLiteral(".plumeo-stale.tmp"));
    QFile file(stale);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("half a picture");
    file.close();
    PlumeoAppDelegate::Options options;
    options.album = albumPath_;
    PlumeoAppDelegate delegate(options);
    EXPECT_FALSE(QFile::exists(stale));
}
