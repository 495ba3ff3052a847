// PlumeoViewControllerBase: the adjustment of the camera screen. Before each of the picker's screens is
// shown, on system versions 2.x only, the crop overlay's image view and its LCD layer are hidden. The
// overlay's parts are found by a class name in each view's description. A failure while adjusting is
// logged and the camera screen is left as it is.
#include "app/PlumeoViewControllerBase.h"
#include "platform/Device.h"
#include "platform/Log.h"
#include "platform/widgets/ViewDescription.h"

#include <exception>

void PlumeoViewControllerBase::willShowViewController(ImagePickerController*, QWidget* viewController, bool) {
    try {
        if (!ImagePickerController::isSourceTypeAvailable(ImagePickerController::SourceType::Camera)) return;
        const QString version = Device::systemVersion();
        plumeoLog(QStringLiteral("iPhone OS version: %1").arg(version));
        if (version.indexOf(QStringLiteral("2.")) != 0) return;
        plumeoLog(QStringLiteral("this is 2.x version"));
        QWidget* overlay = view(viewController, QStringLiteral("PLCropOverlay"));
        if (!overlay) return;
        if (QWidget* image = view(overlay, QStringLiteral("UIImageView"))) image->setHidden(true);
        if (QWidget* lcd = view(overlay, QStringLiteral("PLCropLCDLayer"))) lcd->setHidden(true);
    } catch (const std::exception&) {
        plumeoLog(QStringLiteral("Failt to hack camera view"));
    }
}

QWidget* PlumeoViewControllerBase::view(QWidget* view, const QString& name) {
    if (!view) throw std::invalid_argument("no view to search");
    if (viewDescription(view).contains(name, Qt::CaseSensitive)) return view;
    for (QObject* child : view->children()) {
        auto* subview = qobject_cast<QWidget*>(child);
        if (!subview) continue;
        if (QWidget* found = PlumeoViewControllerBase::view(subview, name)) return found;
    }
    return nullptr;
}
