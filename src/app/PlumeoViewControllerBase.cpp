/*
 * Runs the camera-to-album cycle of the main view. run() takes the product values from setProp,
 * wires the toolbar, shows the one-time hint and opens the picker. A picked or dropped picture
 * reaches didFinishPickingImage, which locks the toolbar, raises the progress screen and starts
 * the processor. processComplete shows the result and hands it to the album, and the save callback
 * ends in image(), which unlocks the toolbar and emits pictureDone. The upload flow also locks the
 * toolbar; onUploadSuccess and onUploadFailuar drop the dialog and unlock, and cancelUpload does
 * the same whenever a dialog exists.
 */
#include "app/PlumeoViewControllerBase.h"

#include "app/ProgressView.h"
#include "app/ProgressViewController.h"
#include "app/UploaderViewController.h"
#include "photoshare/PhotoShareUploader.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/Log.h"
#include "platform/PhotoAlbum.h"
#include "platform/PropertyList.h"
#include "platform/Random.h"
#include "platform/multimedia/CameraImagePicker.h"
#include "platform/multimedia/ScriptedImagePicker.h"
#include "platform/multimedia/SystemSound.h"
#include "platform/widgets/AlertView.h"
#include "platform/widgets/FlipTransition.h"
#include "platform/widgets/ImageView.h"
#include "platform/widgets/NavigationStack.h"
#include "preferences/PreferenceList.h"
#include "preferences/QVRPreferenceTableViewController.h"
#include "ui_PlumeoMainView.h"

#include <QAction>
#include <QTimer>
#include <QToolBar>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace {
const QString kInstruction = QStringLiteral("Instruction");
const QString kClose = QStringLiteral("Close");
const QString kSaveHint = QStringLiteral("When app finished processing, the image is saved automatically.");

// A toolbar icon: its picture and the @2x one for HiDPI screens (QIcon picks the sharper).
QIcon bundleIcon(const QString& name) {
    QIcon icon;
    // Both names are tried; a file that is not in the bundle gives an empty path and is skipped,
    // so with neither file the icon stays null.
    for (const QString& file : {name, name + QStringLiteral("@2x")}) {
        const QString path = Bundle::pathForResource(file, QStringLiteral("png"));
        if (!path.isEmpty()) icon.addFile(path);
    }
    return icon;
}
}  // namespace

PlumeoViewControllerBase::PlumeoViewControllerBase(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::PlumeoMainView>()) {
    // setupUi must come first, because the three actions and the toolbar read below are created by
    // the generated form.
    ui_->setupUi(this);
    setObjectName(QStringLiteral("PlumeoMainView"));
    setAttribute(Qt::WA_StyledBackground);
    cameraButton_ = ui_->cameraButton;
    uploadButton_ = ui_->uploadButton;
    infoButton_ = ui_->infoButton;
    cameraButton_->setIcon(bundleIcon(QStringLiteral("camera")));
    uploadButton_->setIcon(bundleIcon(QStringLiteral("upload")));
    infoButton_->setIcon(bundleIcon(QStringLiteral("info")));
    // Camera in the middle, upload on the left, settings on the right.
    auto spacer = [this] {
        auto* s = new QWidget(ui_->toolbar);
        s->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        return s;
    };
    ui_->toolbar->addAction(uploadButton_);
    ui_->toolbar->addWidget(spacer());
    ui_->toolbar->addAction(cameraButton_);
    ui_->toolbar->addWidget(spacer());
    ui_->toolbar->addAction(infoButton_);
    // With window context each shortcut works anywhere in the window, and each toolbar button
    // takes its action's object name and text, so it can be found by name and read out by its
    // label.
    for (QAction* action : {cameraButton_, uploadButton_, infoButton_}) {
        action->setShortcutContext(Qt::WindowShortcut);
        if (QWidget* button = ui_->toolbar->widgetForAction(action)) {
            button->setObjectName(action->objectName());
            button->setAccessibleName(action->text());
        }
    }
    // The view is fixed at the 320 by 480 size that the progress screen and the settings pane are
    // also laid out for.
    setFixedSize(320, 480);
}

PlumeoViewControllerBase::~PlumeoViewControllerBase() {
    // The processor first: it cancels a run in flight and waits for it to end, so no hand-off can
    // reach this half-destroyed controller.
    imageProcessor_.reset();
    progressViewController_.reset();
}

QToolBar* PlumeoViewControllerBase::toolbar() const { return ui_->toolbar; }
ImageView* PlumeoViewControllerBase::photoImageView() const { return ui_->photoImageView; }

void PlumeoViewControllerBase::run() {
    // setProp must run before anything below, because isUploadEnabled and the introduction text
    // are set there.
    setProp();
    // The parent is read here, so it must be set before run(); when there is none, alerts and the
    // picker fall back to this view.
    window_ = parentWidget();
    std::srand(unsigned(std::time(nullptr)));
    setting_ = std::make_unique<PlumeoSetting>();
    isInMemoryWoring_ = false;
    hasUploaded_ = false;
    connect(cameraButton_, &QAction::triggered, this, [this] { cameraButtonPress(); });
    // With uploads off, the upload action is never connected and is removed from both the toolbar
    // and this widget.
    if (isUploadEnabled) {
        connect(uploadButton_, &QAction::triggered, this, [this] { uploadButtonPress(); });
    } else {
        ui_->toolbar->removeAction(uploadButton_);
        removeAction(uploadButton_);
    }
    connect(infoButton_, &QAction::triggered, this, [this] { infoButtonPress(); });
    alertSound_ =
        SystemSound::create(Bundle::pathForResource(QStringLiteral("alert"), QStringLiteral("wav")));
    // The flag is set before the alert opens, so the hint appears on the first launch only,
    // whether or not the alert is ever closed.
    if (!setting_->getHasFinishedIntroduction()) {
        setting_->setHasFinishedIntroduction(true);
        showAlert(kInstruction, alert_introduction_description);
    }
    // A launch that was left in the settings pane reopens the pane instead of the camera.
    if (setting_->getIsInfoView())
        showInfoView();
    else
        showCamera(false);
}

void PlumeoViewControllerBase::showCamera(bool animated) {
    if (picker_) return;  // already up
    QWidget* const host = window_ ? window_ : this;
    // std::exchange empties firstShot_, so only the first showCamera gets the scripted picker;
    // later calls use the factory or the camera.
    if (!firstShot_.isEmpty()) {
        // --shoot: the file stands in for the first picture taken.
        auto scripted = std::make_unique<ScriptedImagePicker>(host);
        scripted->setPicture(std::exchange(firstShot_, QString()));
        scripted->setShootOnPresent(true);
        picker_ = std::move(scripted);
    } else {
        picker_ = pickerFactory_ ? pickerFactory_(host) : std::make_unique<CameraImagePicker>(host);
    }
    // The photo view lets go of the last result before the processor frees its buffer.
    photoImageView()->setImage(Image());
    shown_ = Image();
    // shown_ is emptied as well, so getImage() returns null until the next result is shown.
    if (imageProcessor_) imageProcessor_->freeData();
    // The delegate is set on every presentation because dismissPicker and a dropped file both
    // clear it.
    picker_->setDelegate(this);
    picker_->present(animated);
}

void PlumeoViewControllerBase::cameraButtonPress() {
    // With the camera up, the camera key (Space) is its shutter.
    if (picker_) {
        picker_->shutter();
        return;
    }
    showCamera(true);
}
void PlumeoViewControllerBase::uploadButtonPress() { uploadImage(); }
void PlumeoViewControllerBase::infoButtonPress() { showInfoView(); }

void PlumeoViewControllerBase::takePictureFile(const QString& path) {
    // A disabled camera button means lockUI ran for a picture or an upload, so a file dropped
    // during either is ignored.
    if (!cameraButton_->isEnabled()) return;  // a run is under way: one picture at a time
    const Result<Image> picture = Image::fromFile(path);
    if (!picture) {
        showAlert(QStringLiteral("Cannot Read Picture"), picture.error());
        return;
    }
    // A drop while the picker is up counts as its picture.
    if (picker_) picker_->setDelegate(nullptr);
    // picker_ may be null here; it is only passed along, and dismissPicker returns at once when no
    // picker is up.
    didFinishPickingImage(picker_.get(), *picture);
}

void PlumeoViewControllerBase::didFinishPickingImage(ImagePickerController*, const Image& image) {
    lockUI();
    pictureInFlight_ = true;
    // Clearing hasUploaded_ lets unlockUI re-enable the upload button for the new picture.
    hasUploaded_ = false;
    // The progress screen controller is made once and reused; its view is reparented, shown and
    // raised over the main view on every run.
    if (!progressViewController_) progressViewController_ = getProgressViewController();
    QWidget* progress = progressViewController_->view();
    progress->setParent(this);
    progress->show();
    progress->raise();
    progressViewController_->start();
    // The processor is also made once, and its delegate and completion callback are set only at
    // creation; process() is called for every picture.
    if (!imageProcessor_) {
        imageProcessor_ = getImageProcessor();
        imageProcessor_->setDelegate(this);
        imageProcessor_->setCompleteSelector(
            [this](const Result<Image>& result) { processComplete(result); });
    }
    imageProcessor_->process(image);
    // The picker is dismissed last, and dismissPicker defers the delete because this call may come
    // from inside the picker.
    dismissPicker();
}

void PlumeoViewControllerBase::imagePickerControllerDidCancel(ImagePickerController*) { dismissPicker(); }

void PlumeoViewControllerBase::dismissPicker() {
    if (!picker_) return;
    picker_->setDelegate(nullptr);
    picker_->dismiss(true);
    // The picker may be in the middle of telling us; delete it once it has returned.
    ImagePickerController* picker = picker_.release();
    // The zero-delay timer runs the delete on a later pass of the event loop, after the picker's
    // current call has returned.
    QTimer::singleShot(0, [picker] { delete picker; });
}

void PlumeoViewControllerBase::escape() {
    if (picker_) {
        // A picker whose escape() returns true has handled Esc itself; otherwise Esc counts as a
        // cancel and closes the picker.
        if (!picker_->escape()) imagePickerControllerDidCancel(picker_.get());
    } else if (infoNavigationbar_) {
        hideInfoView();
    }
}

void PlumeoViewControllerBase::progressImageProcessor(ImageProcessorBase* processor) {
    plumeoLog(QStringLiteral("main %1").arg(processor->progress()));
    // The progress is read fresh from the processor on each call; with no progress screen made
    // yet, it is only logged.
    if (progressViewController_) progressViewController_->setProgress(processor->progress());
}

void PlumeoViewControllerBase::processComplete(const Result<Image>& processed) {
    if (!processed || processed->isNull()) {
        // The picture could not be read: nothing to show or save.
        const QString reason = processed.error();
        hideProgress();
        unlockUI();
        showAlert(QStringLiteral("Cannot Read Picture"),
                  reason.isEmpty() ? QStringLiteral("The picture could not be read.") : reason);
        emit processFailed(reason);
        // pictureInFlight_ is cleared before pictureDone, so listeners see isPictureInFlight() as
        // false.
        pictureInFlight_ = false;
        emit pictureDone();
        return;
    }
    const Image& result = *processed;
    // The photo view is made transparent before the image goes in; fadeIn in image() brings it to
    // 1, so the picture appears only once the save has finished.
    photoImageView()->setAlpha(0.0);
    photoImageView()->setImage(result);
    shown_ = result;
    emit resultShown();
    if (!album_) {
        // Without an album the normal end of the cycle still runs, with an error, so the toolbar
        // unlocks and the signals fire as they do for a failed save.
        image(result, Status::error(QStringLiteral("no album to save to")));
        return;
    }
    album_->save(
        result, metadataForResult(),
        [this, guard = QPointer<PlumeoViewControllerBase>(this), result](const Result<QString>& saved) {
            if (guard) image(result, saved);
        });
}

void PlumeoViewControllerBase::hideProgress() {
    if (!progressViewController_) return;
    progressViewController_->stop();
    if (QWidget* view = progressViewController_->progressView()) view->hide();
}

// The base keeps default metadata; PlumeoViewController overrides it with the JPEG quality and
// description.
PhotoAlbum::Metadata PlumeoViewControllerBase::metadataForResult() const { return {}; }

void PlumeoViewControllerBase::image(const Image&, const Result<QString>& saved) {
    hideProgress();
    // Sound, fade-in and unlock come before any alert, so the result is visible and the buttons
    // work while the alert is up.
    playAlertSound();
    fadeIn();
    unlockUI();
    if (!saved) {
        plumeoLog(QStringLiteral("Cannot save the picture: %1").arg(saved.error()));
        showAlert(QStringLiteral("Cannot Save Picture"),
                  QStringLiteral("The picture could not be saved to the album.\n%1").arg(saved.error()));
    } else if (!setting_->getHasFinishedSaveIntroduction()) {
        setting_->setHasFinishedSaveIntroduction(true);
        showAlert(kInstruction, kSaveHint);
    }
    emit saveFinished(bool(saved));
    pictureInFlight_ = false;
    emit pictureDone();
}

void PlumeoViewControllerBase::fadeIn() { photoImageView()->fadeTo(1.0); }

std::unique_ptr<ImageProcessorBase> PlumeoViewControllerBase::getImageProcessor() {
    // The base factories give a plain processor and progress screen; a product subclass overrides
    // them with its own.
    return std::make_unique<ImageProcessorBase>();
}

std::unique_ptr<ProgressViewController> PlumeoViewControllerBase::getProgressViewController() {
    return std::make_unique<ProgressViewController>();
}

void PlumeoViewControllerBase::uploadImage() {
    lockUI();
    // The dialog is made once per flow and kept until onUploadSuccess, onUploadFailuar or
    // cancelUpload drops it; a new uploader built from the product's credentials is handed to it
    // on every call.
    if (!uploaderViewController_) {
        uploaderViewController_ = new UploaderViewController(this);
        uploaderViewController_->setPlumeo(this);
    }
    auto uploader = std::make_unique<PhotoShareUploader>(ps_applicationID, ps_applicationKey);
    uploader->setTitle(uploaderTitle);
    uploaderViewController_->setUploader(std::move(uploader));
    uploaderViewController_->upload();
}

// The dialog is telling us from one of its own calls: it is deleted once that call has returned.
void PlumeoViewControllerBase::onUploadSuccess() {
    // Set before unlockUI, so the upload button stays disabled; the same result can be uploaded
    // only once, until the next picture clears the flag.
    hasUploaded_ = true;
    if (UploaderViewController* dialog = std::exchange(uploaderViewController_, nullptr)) {
        dialog->hide();
        dialog->deleteLater();
    }
    unlockUI();
}

// hasUploaded_ is not set on failure, so unlockUI re-enables the upload button and the user can
// try again.
void PlumeoViewControllerBase::onUploadFailuar() {
    if (UploaderViewController* dialog = std::exchange(uploaderViewController_, nullptr)) {
        dialog->hide();
        dialog->deleteLater();
    }
    unlockUI();
}

bool PlumeoViewControllerBase::cancelUpload() {
    // The member is cleared before the delete, so uploaderViewController_ never points at a
    // deleted dialog.
    UploaderViewController* dialog = std::exchange(uploaderViewController_, nullptr);
    if (!dialog) return false;
    // The busy panel is up while the picture is being sent.
    const bool sending = dialog->isVisible();
    delete dialog;  // with its uploader and the request
    if (sending) plumeoLog(QStringLiteral("Upload cancelled: Plumeo is quitting"));
    unlockUI();
    // A dialog that was hidden still gets deleted and the toolbar still unlocks, but false is
    // returned.
    return sending;
}

void PlumeoViewControllerBase::playAlertSound() {
    if (alertSound_) alertSound_->play();
}

void PlumeoViewControllerBase::lockUI() {
    infoButton_->setEnabled(false);
    uploadButton_->setEnabled(false);
    cameraButton_->setEnabled(false);
}

void PlumeoViewControllerBase::unlockUI() {
    infoButton_->setEnabled(true);
    // The upload button stays disabled after a successful upload of the current result, while the
    // other two buttons come back.
    if (!hasUploaded_) uploadButton_->setEnabled(true);
    cameraButton_->setEnabled(true);
}

void PlumeoViewControllerBase::didReceiveMemoryWarning() {
    // The warning is only recorded and logged; nothing is freed here, and only run() resets the
    // flag.
    if (!isInMemoryWoring_) isInMemoryWoring_ = true;
    plumeoLog(QStringLiteral("DID RECEIVE MEMORY WARNING!!!!"));
}

void PlumeoViewControllerBase::showAlert(const QString& title, const QString& message) {
    // Each alert is a new AlertView parented to the window, or to this view when no window was
    // set, so it is deleted with that parent at the latest.
    auto* alert = new AlertView(title, message, kClose, {}, window_ ? window_ : this);
    alert->show();
}
