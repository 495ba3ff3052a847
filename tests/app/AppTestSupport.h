// Shared by the app's GUI tests: the app put up as its delegate does, and the toolbar and alerts,
// clicked and read as a user would.
#pragma once

#include "app/PlumeoAppDelegate.h"
#include "app/PlumeoViewController.h"
#include "app/PlumeoViewControllerBase.h"
#include "platform/PhotoAlbum.h"
#include "platform/UserDefaults.h"
#include "platform/multimedia/ScriptedImagePicker.h"
#include "platform/widgets/AlertView.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <memory>

// Clicks the toolbar button of `action` with the mouse.
inline void clickToolbarButton(const PlumeoViewControllerBase* controller, QAction* action) {
    QWidget* button = controller->toolbar()->widgetForAction(action);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Whether the camera, upload and settings buttons are enabled as given.
inline bool toolbarEnabled(const PlumeoViewControllerBase* controller, bool camera, bool upload, bool info) {
    return controller->cameraButton()->isEnabled() == camera &&
           controller->uploadButton()->isEnabled() == upload && controller->infoButton()->isEnabled() == info;
}

// A fixture with the settings file and the album in a temporary folder; launch() puts the app up as
// its delegate does, with the scripted picker. TearDown closes the window and every alert.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        settingsPath_ = dir_.filePath(QStringLiteral("Preferences.plist"));
        albumPath_ = dir_.filePath(QStringLiteral("album"));
        UserDefaults::setStandard(std::make_unique<UserDefaults>(settingsPath_));
    }
    void TearDown() override {
        controller_ = nullptr;
        window_.reset();
        album_.reset();
        closeAlerts();
        UserDefaults::setStandard(std::make_unique<UserDefaults>());
    }

    template <class Controller = PlumeoViewController>
    void launch() {
        album_ = std::make_unique<PhotoAlbum>(albumPath_);
        window_ = std::make_unique<PlumeoWindow>(album_.get());
        controller_ = new Controller(window_.get());
        window_->setController(controller_);
        controller_->setAlbum(album_.get());
        controller_->setPickerFactory([this](QWidget* host) {
            auto picker = std::make_unique<ScriptedImagePicker>(host);
            picker_ = picker.get();
            ++pickersMade_;
            return picker;
        });
        window_->show();
        controller_->run();
    }

    static void store(QLatin1StringView key, const QVariant& value) {
        UserDefaults::standard().setObject(value, key);
        ASSERT_TRUE(UserDefaults::standard().synchronize());
    }
    // The value of `key` in the settings file, as a fresh reader finds it.
    QVariant onDisk(QLatin1StringView key) const {
        UserDefaults fresh(settingsPath_);
        EXPECT_TRUE(fresh.load());
        return fresh.objectForKey(key);
    }

    // The alerts on screen, oldest first.
    static QList<AlertView*> alerts() {
        QList<AlertView*> shown;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* alert = qobject_cast<AlertView*>(w); alert && alert->isVisible()) shown.append(alert);
        return shown;
    }
    static void closeAlerts() {
        for (AlertView* alert : alerts()) delete alert;
    }
    void click(QAction* action) { clickToolbarButton(controller_, action); }
    bool buttonsEnabled(bool camera, bool upload, bool info) const {
        return toolbarEnabled(controller_, camera, upload, info);
    }

    QTemporaryDir dir_;
    QString settingsPath_, albumPath_;
    std::unique_ptr<PhotoAlbum> album_;
    std::unique_ptr<PlumeoWindow> window_;
    PlumeoViewControllerBase* controller_ = nullptr;
    ScriptedImagePicker* picker_ = nullptr;
    int pickersMade_ = 0;
};
