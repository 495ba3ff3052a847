// plumeo_app_bench: the camera app's own timings, in one process, with the real window.
//
//   plumeo_app_bench launch            prints the wall-clock time (ns since the epoch) at which the
//                                      window's first frame was drawn, then quits; the caller notes
//                                      the time it started the process (bench/app-vs-cli.sh)
//   plumeo_app_bench shoot FILE [N]    takes FILE as a picture N times (default 5) and prints, per
//                                      shot, the milliseconds from taken to shown (the result in the
//                                      photo view) and to saved; then the peak RSS in KiB
//
// Runs on whatever Qt platform is set (xcb under Xvfb for the real thing, or offscreen). Settings and
// album live in a temporary folder.
#include "app/PlumeoAppDelegate.h"
#include "app/PlumeoViewControllerBase.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"

#include <sys/resource.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>

namespace {

class FirstFrame : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // Once this paint has been drawn and flushed to the screen.
            QTimer::singleShot(0, [] {
                const auto now = std::chrono::system_clock::now().time_since_epoch();
                std::printf("%lld\n", static_cast<long long>(std::chrono::nanoseconds(now).count()));
                QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    bool seen_ = false;
};

long peakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: plumeo_app_bench launch | shoot FILE [N]\n");
        return 2;
    }
    QTemporaryDir dir;
    auto defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("settings.plist")));
    defaults->setObject(true, QString(SettingsKeys::kHasFinishedIntroduction));
    defaults->setObject(true, QString(SettingsKeys::kHasFinishedSaveIntroduction));
    UserDefaults::setStandard(std::move(defaults));
    PlumeoAppDelegate::Options options;
    options.album = dir.filePath(QStringLiteral("album"));

    if (args[1] == QLatin1String("launch")) {
        PlumeoAppDelegate delegate(options);
        FirstFrame firstFrame;
        delegate.window()->installEventFilter(&firstFrame);
        delegate.applicationDidFinishLaunching();
        return app.exec();
    }
    if (args[1] != QLatin1String("shoot") || args.size() < 3) return 2;
    const QString file = args[2];
    const int shots = args.size() > 3 ? args[3].toInt() : 5;
    PlumeoAppDelegate delegate(options);
    PlumeoViewControllerBase* controller = delegate.viewController();
    delegate.applicationDidFinishLaunching();
    controller->escape();  // the picker that launch put up

    QElapsedTimer clock;
    qint64 shown = 0;
    int done = 0;
    QObject::connect(controller, &PlumeoViewControllerBase::resultShown,
                     [&] { shown = clock.nsecsElapsed(); });
    QObject::connect(controller, &PlumeoViewControllerBase::saveFinished, [&](bool ok) {
        std::printf("taken-to-shown %.2f ms  taken-to-saved %.2f ms%s\n", shown / 1e6,
                    clock.nsecsElapsed() / 1e6, ok ? "" : "  (save failed)");
        if (++done == shots) {
            std::printf("peak-rss %ld KiB\n", peakRssKiB());
            QCoreApplication::quit();
            return;
        }
        QTimer::singleShot(50, [&] {
            clock.start();
            controller->takePictureFile(file);
        });
    });
    QTimer::singleShot(200, [&] {
        clock.start();
        controller->takePictureFile(file);
    });
    return app.exec();
}
