// PlumeoViewControllerBase: the settings pane. The window shows either the main view or the pane (a
// navigation bar titled with the app's name, with Done, over the preference table read from the bundle
// list "Root"); the switch flips the window over from the left in 0.5 s. The pane is built on the way
// in and deleted on the way out, so every visit reads the list afresh.
#include "app/PlumeoViewControllerBase.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/widgets/FlipTransition.h"
#include "platform/widgets/NavigationStack.h"
#include "preferences/PreferenceList.h"
#include "preferences/QVRPreferenceTableViewController.h"

void PlumeoViewControllerBase::showInfoView() {
    QWidget* const window = window_ ? window_ : parentWidget();
    if (!myProductViewController_) {
        auto* table = new QVRPreferenceTableViewController();
        const QString path = Bundle::pathForResource(QStringLiteral("Root"), QStringLiteral("plist"));
        // A list that is missing or cannot be read gives an empty pane.
        const Result<QVariantMap> list =
            path.isEmpty() ? Result<QVariantMap>(Status::error(QStringLiteral("Root.plist is missing")))
                           : readPreferenceList(path);
        if (!list) plumeoLog(QStringLiteral("Settings list unavailable: %1").arg(list.error()));
        table->setDataProvider(list.asOptional());
        table->setWindowTitle(appName);
        // The change stays in effect for this run; only keeping it for the next one failed.
        QObject::connect(table, &QVRPreferenceTableViewController::valueNotSaved, table,
                         [](const QString& key, const QString& reason) {
                             plumeoLog(QStringLiteral("cannot save the setting %1: %2").arg(key, reason));
                         });
        myProductViewController_ = table;

        infoNavigationbar_ = new NavigationStack(window);
        infoNavigationbar_->setObjectName(QStringLiteral("infoNavigationbar"));
        infoNavigationbar_->pushViewController(table, false);
        infoNavigationbar_->setRightButton(QStringLiteral("Done"), [this] { hideInfoView(); });
        infoNavigationbar_->setGeometry(0, 0, 320, 480);
        infoNavigationbar_->hide();
    }
    // Launched into the pane: it is simply there, with no flip.
    const bool animated = !setting_->getIsInfoView();
    NavigationStack* const pane = infoNavigationbar_;
    FlipTransition::flip(
        window,
        [this, pane] {
            hide();
            pane->show();
            pane->raise();
        },
        {}, animated);
    setting_->setIsInfoView(true);
}

void PlumeoViewControllerBase::hideInfoView() {
    QWidget* const window = window_ ? window_ : parentWidget();
    NavigationStack* const pane = infoNavigationbar_;
    FlipTransition::flip(window, [this, pane] {
        if (pane) pane->hide();
        show();
        raise();
    });
    if (pane) {
        // The transition has its own pictures of both screens: the pane can go (once Done's click
        // handler, inside it, has returned).
        pane->deleteLater();
        infoNavigationbar_ = nullptr;
        myProductViewController_ = nullptr;
    }
    setting_->setIsInfoView(false);
}
