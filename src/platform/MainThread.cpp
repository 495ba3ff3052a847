#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace MainThread {
namespace {

// The hand-off itself goes through a std::mutex-guarded queue and, for Wait, a condition variable;
// Qt's event loop only carries the wake-up. So the ordering between the two threads is the one of
// these standard primitives, which the thread sanitizer can see (Qt's own locks it cannot).
struct Waiter {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
};

struct Task {
    std::function<void()> fn;
    std::shared_ptr<Waiter> waiter;  // null for NoWait
};

class Dispatcher : public QObject {
public:
    void post(Task task) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(task));
        }
        // The wake-up carries nothing of ours: the event is made and read by Qt alone.
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }

protected:
    void customEvent(QEvent*) override { drain(); }

private:
    void drain() {
        for (;;) {
            Task task;
            {
                std::lock_guard lock(mutex_);
                if (queue_.empty()) return;
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            task.fn();
            if (task.waiter) {
                std::lock_guard lock(task.waiter->mutex);
                task.waiter->finished = true;
                task.waiter->done.notify_all();
            }
        }
    }

    std::mutex mutex_;
    std::deque<Task> queue_;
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

void perform(std::function<void()> fn, Mode mode) {
    Q_ASSERT_X(QCoreApplication::instance(), "MainThread::perform", "needs a QCoreApplication");
    if (mode == Wait && isCurrent()) {
        fn();
        return;
    }
    if (mode == NoWait) {
        dispatcher()->post({std::move(fn), nullptr});
        return;
    }
    auto waiter = std::make_shared<Waiter>();
    dispatcher()->post({std::move(fn), waiter});
    std::unique_lock lock(waiter->mutex);
    waiter->done.wait(lock, [&] { return waiter->finished; });
}

}  // namespace MainThread
