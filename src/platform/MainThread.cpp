#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <deque>
#include <mutex>

namespace MainThread {
namespace {

// The hand-off itself goes through a std::mutex-guarded queue; Qt's event loop only carries the
// wake-up. So the ordering between the two threads is the one of
// these standard primitives, which the thread sanitizer can see (Qt's own locks it cannot).
class Dispatcher : public QObject {
public:
    void post(std::function<void()> fn) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(fn));
        }
        // The wake-up carries nothing of ours: the event is made and read by Qt alone.
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }

protected:
    void customEvent(QEvent*) override { drain(); }

private:
    void drain() {
        for (;;) {
            std::function<void()> fn;
            {
                std::lock_guard lock(mutex_);
                if (queue_.empty()) return;
                fn = std::move(queue_.front());
                queue_.pop_front();
            }
            fn();
        }
    }

    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
};

Dispatcher* dispatcher() {
    static Dispatcher* instance = [] {
        auto* d = new Dispatcher;  // lives as long as the process
        d->moveToThread(QCoreApplication::instance()->thread());
        return d;
    }();
    return instance;
}

// Made on the main thread as the application starts, so the main thread's first use of it is ordered
// after its construction for the thread sanitizer too. (Made by a worker's first perform(), it would
// reach the main thread through Qt's event queue alone, which the sanitizer cannot see.)
void makeDispatcher() { dispatcher(); }
Q_COREAPP_STARTUP_FUNCTION(makeDispatcher)

}  // namespace

bool isCurrent() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void post(std::function<void()> fn) {
    Q_ASSERT_X(QCoreApplication::instance(), "MainThread::post", "needs a QCoreApplication");
    dispatcher()->post(std::move(fn));
}

}  // namespace MainThread
