// plumeoLog: the console log. One line per call on standard error, in the shape
// "2026-12-12 13:22:08.123 plumeo-cli[4711] message".
//
// Thread: any. Each line is written with a single write, so lines of two threads never interleave.
// Lines go through the Qt logging category "plumeo" (info level), so a program can silence them with
// QLoggingCategory::setFilterRules("plumeo.info=false"). Tests can catch them with LogCapture.
#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <mutex>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcPlumeo)

void plumeoLog(const QString& message);

// While alive, collects every logged message (without the time and process prefix) in order,
// in addition to writing it out. One capture at a time; for tests.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const;
    void clear();

private:
    friend void plumeoLog(const QString&);
    void append(const QString& line);
    mutable std::mutex mutex_;
    std::vector<QString> lines_;  // never shared out, so no copy-on-write across threads
};
