// PlumeoViewControllerBase: the app's one workflow controller. It owns the main view (the photo view
// over a toolbar of three buttons: camera, upload, settings) and runs the camera-to-album cycle:
// present the picker, hand the picture to the image processor under the progress screen, show the
// result with a fade-in, save it to the album, play the alert sound and show the one-time hints. It
// also starts uploads and flips the window over to the settings pane and back.
//
// A product is a subclass: it sets the product values in setProp() and makes the processor and the
// progress screen in getImageProcessor() / getProgressViewController().
//
// Thread: main, every operation. The processor's Worker hands its progress and its result over to the
// main thread; album saves report back on the main thread.
//
// Ownership: the controller owns the processor, the progress screen controller, the flag store, the
// alert sound, the picker while it is up, the upload dialog while an upload flow runs and the
// settings pane while it is up. The window, the album and the collaborators given to it are not
// owned. The result on screen shares the processor's pixel buffer; showCamera() empties the photo
// view before it calls freeData().
#pragma once

#include "app/PlumeoSetting.h"
#include "imaging/ImageProcessorBase.h"
#include "platform/Image.h"
#include "platform/PhotoAlbum.h"
#include "platform/Status.h"
#include "platform/multimedia/ImagePickerController.h"
#include "platform/multimedia/ImagePickerDelegate.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class NavigationStack;
class ProgressViewController;
class QAction;
class QToolBar;
class QVRPreferenceTableViewController;
class SystemSound;
class ImageView;
class UploaderViewController;
namespace Ui {
class PlumeoMainView;
}

class PlumeoViewControllerBase : public QWidget, public ImageProcessorDelegate, public ImagePickerDelegate {
    Q_OBJECT
public:
    explicit PlumeoViewControllerBase(QWidget* parent = nullptr);
    ~PlumeoViewControllerBase() override;

    // Where results are saved (not owned; must outlive the controller). Set before run().
    void setAlbum(PhotoAlbum* album) { album_ = album; }
    // A picture file taken as the first shot, as soon as the camera would be shown (--shoot).
    void setFirstShot(const QString& path) { firstShot_ = path; }

    // Launch: the product values, the flags, the toolbar, the sound, the first-run hint, then the camera
    // (or the settings pane when the app was left in it). The parent widget, the window, is where the
    // screens are swapped in: set it before run().
    void run();

    virtual void setProp() {}
    void showCamera(bool animated);

    // Toolbar actions.
    void cameraButtonPress();
    void uploadButtonPress();
    void infoButtonPress();

    // Picker delegate. willShowViewController adjusts each camera screen before it shows.
    void didFinishPickingImage(ImagePickerController* picker, const Image& image) override;
    void imagePickerControllerDidCancel(ImagePickerController* picker) override;
    void willShowViewController(ImagePickerController* picker, QWidget* viewController,
                                bool animated) override;

    // A picture file dropped on the window: taken as if the picker had handed it over.
    void takePictureFile(const QString& path);

    // Processor delegate and completion (main thread).
    void progressImageProcessor(ImageProcessorBase* processor) override;
    void processComplete(const Result<Image>& result);
    // The album save finished (with the saved file, or why not).
    void image(const Image& picture, const Result<QString>& saved);

    // Factories: a new object owned by the caller.
    virtual std::unique_ptr<ImageProcessorBase> getImageProcessor();
    virtual std::unique_ptr<ProgressViewController> getProgressViewController();

    // Upload flow.
    void uploadImage();
    void onUploadSuccess();
    void onUploadFailuar();

    // The picture on show; null while the photo view is empty.
    Image getImage() const { return shown_; }
    void playAlertSound();
    void lockUI();
    void unlockUI();
    PlumeoSetting* setting() const { return setting_.get(); }
    void didReceiveMemoryWarning();

    // Settings pane.
    void showInfoView();
    void hideInfoView();
    bool isInfoViewShown() const { return infoNavigationbar_ != nullptr; }

    // The view of `view`'s tree (pre-order, `view` first) whose description contains `name`.
    static QWidget* view(QWidget* view, const QString& name);

    // Closes the picker, or the settings pane (Esc).
    void escape();

    // A picture taken and not yet in the album (being processed or saved). pictureDone() follows.
    bool isPictureInFlight() const { return pictureInFlight_; }
    // Ends the upload flow under way, if any, as the app quits: the request is dropped. True when a
    // picture was being sent.
    bool cancelUpload();

    // For tests and the window.
    QAction* cameraButton() const { return cameraButton_; }
    QAction* uploadButton() const { return uploadButton_; }
    QAction* infoButton() const { return infoButton_; }
    QToolBar* toolbar() const;
    ImageView* photoImageView() const;
    ProgressViewController* progressViewController() const { return progressViewController_.get(); }
    ImageProcessorBase* imageProcessor() const { return imageProcessor_.get(); }
    NavigationStack* infoNavigationbar() const { return infoNavigationbar_; }
    QVRPreferenceTableViewController* myProductViewController() const { return myProductViewController_; }
    ImagePickerController* picker() const { return picker_.get(); }
    UploaderViewController* uploaderViewController() const { return uploaderViewController_; }
    bool hasUploaded() const { return hasUploaded_; }
    bool isInMemoryWoring() const { return isInMemoryWoring_; }
    QWidget* window() const { return window_; }
    // Makes the picker for each showCamera (tests script it); default: the camera, or the photo dialog.
    using PickerFactory = std::function<std::unique_ptr<ImagePickerController>(QWidget* host)>;
    void setPickerFactory(PickerFactory factory) { pickerFactory_ = std::move(factory); }

    QString appName, ps_applicationID, ps_applicationKey, uploaderTitle, alert_introduction_description;
    bool isUploadEnabled = false;

signals:
    // The result is in the photo view (still transparent: it fades in once it is saved).
    void resultShown();
    // After each album save (tests and the window wait on it).
    void saveFinished(bool ok);
    // After a run that could not read its picture.
    void processFailed(const QString& reason);
    // The picture in flight has reached its end: saved, or failed (after saveFinished/processFailed).
    void pictureDone();

private:
    void dismissPicker();
    void fadeIn();
    void showAlert(const QString& title, const QString& message);
    void hideProgress();
    // What the album keeps with a result (its EXIF description, the JPEG quality).
    virtual PhotoAlbum::Metadata metadataForResult() const;

    std::unique_ptr<Ui::PlumeoMainView> ui_;
    QAction* cameraButton_ = nullptr;
    QAction* uploadButton_ = nullptr;
    QAction* infoButton_ = nullptr;
    QWidget* window_ = nullptr;
    std::unique_ptr<ProgressViewController> progressViewController_;
    std::unique_ptr<ImageProcessorBase> imageProcessor_;
    std::unique_ptr<PlumeoSetting> setting_;
    bool isInMemoryWoring_ = false;
    bool hasUploaded_ = false;
    bool pictureInFlight_ = false;
    std::unique_ptr<SystemSound> alertSound_;
    NavigationStack* infoNavigationbar_ = nullptr;                         // owned by window_ while up
    QVRPreferenceTableViewController* myProductViewController_ = nullptr;  // owned by the bar
    std::unique_ptr<ImagePickerController> picker_;
    // The upload dialog of the flow under way: a child of this view, deleted when the flow ends.
    UploaderViewController* uploaderViewController_ = nullptr;
    PickerFactory pickerFactory_;
    PhotoAlbum* album_ = nullptr;
    QString firstShot_;
    Image shown_;
};
