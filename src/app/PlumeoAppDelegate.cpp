#include "app/PlumeoAppDelegate.h"

#include "app/PlumeoViewController.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/PhotoAlbum.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QShortcut>
#include <chrono>

namespace {
// How long closing the window waits for a picture still being written.
constexpr std::chrono::seconds kSaveGrace{5};
}  // namespace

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
        if (controller_) controller_->escape();
    });
}

void PlumeoWindow::closeEvent(QCloseEvent* event) {
    // A picture being written is finished first; only a stuck disk makes us give up on it.
    if (album_ && !album_->waitForSaves(kSaveGrace))
        plumeoLog(QStringLiteral("Quit with a picture still being saved"));
    event->accept();
    // One window makes the app: alerts and dialogs over it go with it.
    QCoreApplication::quit();
}

void PlumeoWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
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
    window_ = std::make_unique<PlumeoWindow>(album_.get());
    viewController_ = new PlumeoViewController(window_.get());
    window_->setController(viewController_);
    viewController_->setAlbum(album_.get());
    viewController_->setFirstShot(options_.shoot);
}

PlumeoAppDelegate::~PlumeoAppDelegate() {
    window_.reset();  // the controller with it; then the album, which waits for its saves
}

void PlumeoAppDelegate::applicationDidFinishLaunching() {
    viewController_->setGeometry(0, 0, 320, 480);
    window_->show();
    viewController_->run();
}
