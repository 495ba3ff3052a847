// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Plumeo developers
#include "platform/QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace QuitSignals {
namespace {

int pipeEnds[2] = {-1, -1};  // [0] read by the event loop, [1] written by the handler

void handler(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe means the loop has plenty of signals still to read: this one may go.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

}  // namespace

Status install(std::function<void(int signal)> onSignal) {
    if (pipeEnds[0] != -1) return Status::error(QStringLiteral("the quit signals are already taken"));
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeEnds) != 0)
        return Status::error(QStringLiteral("cannot watch for quit signals: %1")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno))));
    // Lives as long as the application; read on the main thread.
    auto* notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onSignal = std::move(onSignal)] {
        unsigned char byte = 0;
        while (::read(pipeEnds[0], &byte, 1) == 1) onSignal(int(byte));
    });
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
    return Status::success();
}

}  // namespace QuitSignals
