// PlumeoAppDelegate: puts the app up. It makes the window (a fixed 320 × 480 point screen), puts the
// workflow controller's view in it, shows it and calls run().
//
// PlumeoWindow is that window: pictures dropped on it are taken as shots, and Ctrl+Q and Esc are
// handled here. Quitting takes one path, whatever asks for it (Ctrl+Q, the window's close button, the
// session's SIGTERM, SIGINT, SIGHUP): close(). An upload under way is cancelled. A picture still being
// processed or saved is finished first: the window stays up saying "Saving…", the event loop keeps
// running, and the window closes once the picture is in the album. Past quitAnywayAfter() (10 s) it
// asks whether to quit anyway (a stuck disk); yes ends the process at once, with status 1.
//
// Thread: main. The delegate owns the window; the window owns the controller (as its child).
#pragma once

#include <QString>
#include <QWidget>
#include <chrono>
#include <memory>

class PhotoAlbum;
class QTimer;
class PlumeoViewControllerBase;

class PlumeoWindow : public QWidget {
    Q_OBJECT
public:
    explicit PlumeoWindow(PhotoAlbum* album, QWidget* parent = nullptr);
    void setController(PlumeoViewControllerBase* controller) { controller_ = controller; }

    void setQuitAnywayAfter(std::chrono::milliseconds wait) { quitAnywayAfter_ = wait; }

    // "Saving…" while closing waits for a picture; null otherwise.
    QWidget* savingNotice() const { return savingNotice_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool isSaving() const;
    void closeWhenSaved();
    void askQuitAnyway();

    PhotoAlbum* const album_;
    PlumeoViewControllerBase* controller_ = nullptr;
    QWidget* savingNotice_ = nullptr;  // a child, while closing waits
    QTimer* quitAnywayTimer_ = nullptr;
    std::chrono::milliseconds quitAnywayAfter_{10000};
};

class PlumeoAppDelegate {
public:
    struct Options {
        QString shoot;  // a picture file taken as the first shot
        QString album;  // empty: the default album
    };

    explicit PlumeoAppDelegate(Options options);
    ~PlumeoAppDelegate();

    void applicationDidFinishLaunching();

    PlumeoWindow* window() const { return window_.get(); }
    PlumeoViewControllerBase* viewController() const { return viewController_; }
    PhotoAlbum* album() const { return album_.get(); }

private:
    Options options_;
    std::unique_ptr<PhotoAlbum> album_;
    std::unique_ptr<PlumeoWindow> window_;
    PlumeoViewControllerBase* viewController_ = nullptr;  // a child of the window
};
