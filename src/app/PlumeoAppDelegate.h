// PlumeoAppDelegate: puts the app up. It makes the window (a fixed 320 × 480 point screen), puts the
// workflow controller's view in it, shows it and calls run().
//
// PlumeoWindow is that window: pictures dropped on it are taken as shots, Ctrl+Q and Esc are handled
// here, and closing it waits (a few seconds at most) for a picture that is still being saved.
//
// Thread: main. The delegate owns the window; the window owns the controller (as its child).
#pragma once

#include <QString>
#include <QWidget>
#include <memory>

class PhotoAlbum;
class PlumeoViewControllerBase;

class PlumeoWindow : public QWidget {
    Q_OBJECT
public:
    explicit PlumeoWindow(PhotoAlbum* album, QWidget* parent = nullptr);
    void setController(PlumeoViewControllerBase* controller) { controller_ = controller; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    PhotoAlbum* const album_;
    PlumeoViewControllerBase* controller_ = nullptr;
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
