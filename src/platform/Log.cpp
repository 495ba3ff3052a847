/*
 * Each message goes first to the live LogCapture, if any, then, when the "plumeo" category's info
 * level is enabled, to standard error as one line with the local time, the process's short name
 * and its pid. A LogCapture registers itself in an atomic pointer when built and clears it when
 * destroyed. Its lines sit behind a mutex, so logging threads and the test thread may use it at
 * once.
 */
#include "platform/Log.h"

#include <unistd.h>
#include <QDateTime>
#include <atomic>
#include <cerrno>

Q_LOGGING_CATEGORY(lcPlumeo, "plumeo", QtInfoMsg)

namespace {
std::atomic<LogCapture*> g_capture{nullptr};

QByteArray processName() { return QByteArray(program_invocation_short_name); }
}  // namespace

void plumeoLog(const QString& message) {
    // The capture is fed before the level check, so tests still see messages that the category
    // filter silences.
    if (auto* capture = g_capture.load(std::memory_order_acquire)) capture->append(message);
    if (!lcPlumeo().isInfoEnabled()) return;
    const QByteArray line = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss.zzz").toUtf8() + ' ' +
                            processName() + '[' + QByteArray::number(qint64(::getpid())) + "] " +
                            message.toUtf8() + '\n';
    // One write per line: lines from different threads never interleave.
    [[maybe_unused]] auto n = ::write(STDERR_FILENO, line.constData(), size_t(line.size()));
}

LogCapture::LogCapture() { g_capture.store(this, std::memory_order_release); }
LogCapture::~LogCapture() { g_capture.store(nullptr, std::memory_order_release); }

QStringList LogCapture::lines() const {
    std::lock_guard lock(mutex_);
    QStringList copy;
    copy.reserve(qsizetype(lines_.size()));
    // Building each QString from raw characters makes a deep copy, so the returned list shares no
    // buffer with lines_.
    for (const QString& line : lines_) copy.append(QString(line.constData(), line.size()));
    return copy;
}

void LogCapture::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

void LogCapture::append(const QString& line) {
    std::lock_guard lock(mutex_);
    // Stored as a deep copy, so the caller's string and the stored one share no reference count
    // across threads.
    lines_.push_back(QString(line.constData(), line.size()));
}
