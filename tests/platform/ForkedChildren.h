// Helpers for tests that need other processes or the file-creation mask: children forked from the
// test, released together, each ending with _exit so that nothing of the test runs twice.
#pragma once

#include <QFile>
#include <functional>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

// Forks `n` children; child i runs body(i) and _exits with its value. They start together once all
// are forked; the parent runs `meanwhile` (if any) while they work, then waits for all of them. Returns
// each child's exit status (-1: it did not exit normally). Fork before the test starts threads of its
// own.
inline std::vector<int> runInChildren(int n, const std::function<int(int)>& body,
                                      const std::function<void()>& meanwhile = {}) {
    int gate[2];
    if (::pipe(gate) != 0) return std::vector<int>(size_t(n), -1);
    std::fflush(nullptr);
    std::vector<pid_t> children;
    for (int i = 0; i < n; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(gate[1]);
            char c;
            // End of file once the parent has closed its end: go.
            while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
            }
            ::_exit(body(i));
        }
        children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    if (meanwhile) meanwhile();
    std::vector<int> statuses;
    for (pid_t pid : children) {
        int status = 0;
        const bool exited = pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status);
        statuses.push_back(exited ? WEXITSTATUS(status) : -1);
    }
    return statuses;
}

// The process's file-creation mask, read without changing it (Linux 4.7 and later).
inline mode_t currentUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
    return 022;
}

inline mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}
