// Shared by the app's GUI tests: the toolbar, clicked and read as a user would.
#pragma once

#include "app/PlumeoViewControllerBase.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QTest>
#include <QToolBar>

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
