/*
 * Supplies the Plumeo product of the workflow controller. setProp fills in the name, photo-share
 * credentials, uploader title and introduction text, which run() reads right after calling it. The
 * two factories give the Plumeo image processor and a plain progress screen. metadataForResult
 * builds what the album keeps with each saved result from the stored JPEG quality and the
 * description of the last processor run.
 */
#include "app/PlumeoViewController.h"

#include "PlumeoVersion.h"
#include "app/ProgressViewController.h"
#include "imaging/PlumeoImageProcessor.h"
#include "platform/Log.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"

void PlumeoViewController::setProp() {
    appName = QStringLiteral("Plumeo " PLUMEO_VERSION);
    ps_applicationID = QStringLiteral("marvik-plumeo");
    ps_applicationKey = QStringLiteral("k2vq8r0xwzt5ndm4a");
    uploaderTitle = QStringLiteral("by Plumeo");
    alert_introduction_description = QStringLiteral(
        "Thanks for your using Plumeo. \nJust take a photo, and it makes your picture sweet and lovely.");
    isUploadEnabled = true;
}

std::unique_ptr<ImageProcessorBase> PlumeoViewController::getImageProcessor() {
    return std::make_unique<PlumeoImageProcessor>();
}

std::unique_ptr<ProgressViewController> PlumeoViewController::getProgressViewController() {
    plumeoLog(QStringLiteral("getProgresView"));
    return std::make_unique<ProgressViewController>();
}

PhotoAlbum::Metadata PlumeoViewController::metadataForResult() const {
    PhotoAlbum::Metadata metadata;
    const Result<qint64> quality =
        UserDefaults::standard().integerForKey(QString(SettingsKeys::kJpegQuality), 1, 100, metadata.quality);
    if (!quality) plumeoLog(quality.error());
    metadata.quality = int(quality.valueOr(metadata.quality));
    // The description is filled in only when the processor is a PlumeoImageProcessor; with a base
    // processor, or none made yet, the cast yields null and the description keeps its default.
    if (const auto* plumeo = dynamic_cast<const PlumeoImageProcessor*>(imageProcessor()))
        metadata.description = plumeo->lastRun().albumDescription();
    return metadata;
}
