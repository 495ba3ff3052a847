/*
 * Runs the open-photo dialog as a picker source. presentSource opens a QFileDialog whose finished
 * signal is queued into dialogFinished, which then posts a cancel, posts the Image it read, or
 * shows an alert whose dismissal opens the dialog again while the picker is still presented.
 * dialog_ and alert_ are QPointers, so they read null once those widgets are deleted.
 * dismissSource takes both down without posting any outcome.
 */
#include "platform/multimedia/FileImagePicker.h"

#include "platform/Log.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "platform/widgets/AlertView.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

FileImagePicker::FileImagePicker(QWidget* host) : ImagePickerController(host) {}

// A dialog or alert still up when the picker is deleted is hidden and deleted along with it.
FileImagePicker::~FileImagePicker() { dismissSource(); }

QFileDialog* FileImagePicker::dialog() const { return dialog_; }

AlertView* FileImagePicker::alert() const { return alert_; }

QString FileImagePicker::startFolder() {
    const QString kept = UserDefaults::standard().stringForKey(SettingsKeys::kLastPhotoFolder);
    // A kept folder that has since been removed is skipped, and the next choice is tried.
    if (!kept.isEmpty() && QFileInfo(kept).isDir()) return kept;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return pictures;
    return QDir::homePath();
}

void FileImagePicker::presentSource(bool animated) { openDialog(animated); }

void FileImagePicker::dismissSource() {
    // When called from dismiss(), presented_ is already false, so the alert's handler does not
    // open the dialog again.
    if (alert_) alert_->dismissWithClickedButtonIndex(-1);
    if (dialog_) {
        QFileDialog* dialog = dialog_;
        dialog_ = nullptr;
        // Disconnected before hiding, so nothing the dialog emits from now on reaches
        // dialogFinished.
        dialog->disconnect(this);
        dialog->hide();
        dialog->deleteLater();  // we may be inside one of its handlers
    }
}

void FileImagePicker::openDialog(bool animated) {
    auto* dialog = new QFileDialog(host()->window(), tr("Choose a Photo"), startFolder(),
                                   tr("Pictures (*.jpg *.jpeg *.jpe *.png *.JPG *.JPEG *.JPE *.PNG)"));
    dialog->setObjectName(QStringLiteral("photoFileDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::DontUseNativeDialog, !native_);
    dialog->setWindowModality(Qt::WindowModal);
    // finished comes once the dialog is done with itself; the answer is read then.
    connect(dialog, &QDialog::finished, this, &FileImagePicker::dialogFinished, Qt::QueuedConnection);
    // Set before the delegate is told, so a dismiss from inside willShowViewController finds the
    // dialog and deletes it.
    dialog_ = dialog;
    if (!tellWillShow(dialog, animated)) return;
    dialog->open();
}

void FileImagePicker::dialogFinished(int result) {
    QFileDialog* dialog = dialog_;
    if (!dialog || !isPresented()) return;
    dialog_ = nullptr;
    const QStringList files = dialog->selectedFiles();
    dialog->deleteLater();
    // A rejected dialog, or one accepted with no selection, counts as a cancel.
    if (result != QDialog::Accepted || files.isEmpty()) {
        postCancelled();
        return;
    }
    const QString path = files.first();
    UserDefaults& defaults = UserDefaults::standard();
    // The folder is kept before the file is read, so the dialog reopens there even when the file
    // cannot be read.
    defaults.setObject(QFileInfo(path).absolutePath(), SettingsKeys::kLastPhotoFolder);
    // A failed write is only logged; the picture is still read and handed over.
    if (const Status kept = defaults.synchronize(); !kept)
        plumeoLog(QStringLiteral("cannot keep the photo folder: ") + kept.message());

    const Result<Image> image = Image::fromFile(path);
    if (image) {
        postPicked(*image);
        return;
    }
    // Say why, then offer the dialog again.
    alert_ = new AlertView(tr("Cannot Open Photo"),
                           QFileInfo(path).fileName() + QStringLiteral(": ") + image.error(), tr("OK"), {},
                           host()->window());
    // Reopened without animation; a dismissal made by dismissSource finds the picker no longer
    // presented and stops here.
    connect(alert_, &AlertView::didDismissWithButtonIndex, this, [this] {
        if (isPresented()) openDialog(false);
    });
    alert_->show();
}
