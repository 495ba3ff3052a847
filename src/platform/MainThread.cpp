#include "MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace MainThread {

bool isCurrent() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void perform(std::function<void()> fn, Mode mode) {
    auto* app = QCoreApplication::instance();
    Q_ASSERT_X(app, "MainThread::perform", "needs a QCoreApplication");
    if (mode == Wait && isCurrent()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn),
                              mode == Wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

}  // namespace MainThread
