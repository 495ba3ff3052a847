/*
 * Builds the app's single window and routes quitting through close(). The delegate creates the
 * album, then the window that reads it, then the view controller as the window's child, and wires
 * each to the others; applicationDidFinishLaunching sizes, shows and runs it. The window's
 * closeEvent cancels any upload; while a picture or album save is in flight, it refuses the close,
 * shows a notice and waits for pictureDone, with a timer that offers to quit anyway.
 */
#include "app/PlumeoAppDelegate.h"

#include "app/PlumeoViewController.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/PhotoAlbum.h"
#include "platform/widgets/AlertView.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QShortcut>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

PlumeoWindow::PlumeoWindow(PhotoAlbum* album, QWidget* parent) : QWidget(parent), album_(album) {
    setObjectName(QStringLiteral("window"));
    setWindowTitle(QStringLiteral("Plumeo"));
    setFixedSize(320, 480);
    setAcceptDrops(true);
    // Quits from any of the app's windows, an alert over this one included.
    auto* quit = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Q")), this, nullptr, nullptr,
                               Qt::ApplicationShortcut);
    connect(quit, &QShortcut::activated, this, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        // Esc does nothing until setController has been called.
        if (controller_) controller_->escape();
    });
}

bool PlumeoWindow::isSaving() const {
    // Either source counts: a picture still being processed by the controller, or a save the album
    // has not finished.
    return (controller_ && controller_->isPictureInFlight()) || (album_ && album_->savesInFlight() > 0);
}

void PlumeoWindow::closeEvent(QCloseEvent* event) {
    // The upload is cancelled on every close attempt, before deciding whether closing must wait.
    if (controller_) controller_->cancelUpload();
    if (isSaving()) {
        // Never block here: the picture is finished by the event loop, and closing comes back then.
        event->ignore();
        closeWhenSaved();
        return;
    }
    event->accept();
    // One window makes the app: alerts and dialogs over it go with it.
    QCoreApplication::quit();
}

void PlumeoWindow::closeWhenSaved() {
    // A repeated close while waiting returns here, so no second notice, connection or timer is
    // made.
    if (savingNotice_) return;  // already waiting
    plumeoLog(QStringLiteral("Quitting once the picture is saved"));
    auto* notice = new QLabel(tr("Saving…"), this);
    notice->setObjectName(QStringLiteral("savingNotice"));
    notice->setAlignment(Qt::AlignCenter);
    notice->setAutoFillBackground(true);
    notice->setAccessibleName(notice->text());
    // The notice covers the whole fixed-size window, so nothing under it can be used while
    // waiting.
    notice->setGeometry(rect());
    notice->show();
    notice->raise();
    savingNotice_ = notice;
    if (controller_)
        connect(controller_, &PlumeoViewControllerBase::pictureDone, this, [this] {
            // pictureDone can arrive while the album still has saves in flight, so the window
            // closes only once isSaving() is false; otherwise the timer asks later.
            if (!isSaving()) close();
        });
    quitAnywayTimer_ = new QTimer(this);
    quitAnywayTimer_->setSingleShot(true);
    connect(quitAnywayTimer_, &QTimer::timeout, this, &PlumeoWindow::askQuitAnyway);
    quitAnywayTimer_->start(quitAnywayAfter_);
}

void PlumeoWindow::askQuitAnyway() {
    if (!isSaving()) {
        close();
        return;
    }
    auto* alert = new AlertView(tr("Still Saving"),
                                tr("The picture is still being saved. If you quit now, it is lost."),
                                tr("Wait"), {tr("Quit Anyway")}, this);
    connect(alert, &AlertView::didDismissWithButtonIndex, this, [this](int index) {
        // Any index other than 1 ("Quit Anyway") re-arms the timer, so the question comes back
        // after another quitAnywayAfter_.
        if (index != 1) {
            quitAnywayTimer_->start(quitAnywayAfter_);  // ask again later
            return;
        }
        // The save may have finished while the alert was up, and then the window closes normally.
        if (!isSaving()) {
            close();
            return;
        }
        plumeoLog(QStringLiteral("Quit with a picture still being saved: it is lost"));
        // Flushes the log output, which _Exit would otherwise drop.
        std::fflush(nullptr);
        // The save may be stuck in the kernel: no destructor could wait for it, so none runs.
        std::_Exit(1);
    });
    alert->show();
}

void PlumeoWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only a single local file is accepted, matching the check in dropEvent.
    if (urls.size() == 1 && urls.first().isLocalFile()) event->acceptProposedAction();
}

void PlumeoWindow::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile() || !controller_) return;
    event->acceptProposedAction();
    controller_->takePictureFile(urls.first().toLocalFile());
}

PlumeoAppDelegate::PlumeoAppDelegate(Options options) : options_(std::move(options)) {
    album_ =
        std::make_unique<PhotoAlbum>(options_.album.isEmpty() ? PhotoAlbum::defaultFolder() : options_.album);
    // Stale temporary files are removed before any new save starts.
    album_->removeStaleTemporaryFiles();
    window_ = std::make_unique<PlumeoWindow>(album_.get());
    // Parented to the window, which therefore owns and deletes it.
    viewController_ = new PlumeoViewController(window_.get());
    window_->setController(viewController_);
    viewController_->setAlbum(album_.get());
    viewController_->setFirstShot(options_.shoot);
}

PlumeoAppDelegate::~PlumeoAppDelegate() {
    // Resetting the window first destroys the controller before the album it points to.
    window_.reset();  // the controller with it; then the album (closing has waited for its saves)
}

void PlumeoAppDelegate::applicationDidFinishLaunching() {
    // Fills the fixed 320 × 480 window.
    viewController_->setGeometry(0, 0, 320, 480);
    window_->show();
    viewController_->run();
}
