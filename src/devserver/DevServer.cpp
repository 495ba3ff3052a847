/*
 * Runs a non-blocking listening socket by hand and turns each accepted descriptor into a
 * QTcpSocket with an HttpExchange attached. A QSocketNotifier on the listener calls
 * acceptPending(), which accepts until the kernel has nothing waiting or connections_ reaches the
 * cap. Each socket's destroyed signal runs onConnectionClosed(), which lowers the count and
 * re-enables the notifier through resume(). pause() and the retry_ timer handle the accept
 * failures that are neither an empty queue nor an interrupted or aborted connection.
 */
#include "devserver/DevServer.h"

#include <QSocketNotifier>
#include <QTcpSocket>

#include <cerrno>
#include <cstring>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kBacklog = 128;
constexpr qint64 kReadBuffer = 256 * 1024;  // per connection, between the kernel and us

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

DevServer::DevServer(PhotoShareService* service, QObject* parent) : QObject(parent), service_(service) {
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &DevServer::resume);
}

DevServer::~DevServer() {
    delete notifier_;
    if (listener_ >= 0) ::close(listener_);
    // The connections are children; each closes as it is deleted, without calling back here.
    for (QTcpSocket* socket : findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly)) {
        // Disconnecting first keeps destroyed from running onConnectionClosed() and resume() after
        // notifier_ has been deleted.
        socket->disconnect(this);
        delete socket;
    }
}

devserver::Status DevServer::start(const QHostAddress& address, quint16 port) {
    // Anything but IPv4, including the any-protocol wildcard, binds an IPv6 socket. For the
    // wildcard the address is all zeros and IPV6_V6ONLY is cleared, so the one socket also takes
    // IPv4 connections.
    const bool v6 = address.protocol() != QAbstractSocket::IPv4Protocol;
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        const Q_IPV6ADDR ip =
            address.protocol() == QAbstractSocket::AnyIPProtocol ? Q_IPV6ADDR{} : address.toIPv6Address();
        std::memcpy(&a->sin6_addr, &ip, sizeof ip);
        length = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&storage);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        a->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof *a;
    }
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int yes = 1, no = 0;
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        (address.protocol() == QAbstractSocket::AnyIPProtocol &&
         ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no) != 0) ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(fd, kBacklog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        // errno is read before close(), which could change it.
        const devserver::Status failed = devserver::Status::ioError(errnoText(errno));
        if (fd >= 0) ::close(fd);
        return failed;
    }
    listener_ = fd;
    address_ = address;
    // getsockname() reports the port the kernel chose, so a request for port 0 yields the real
    // port here.
    port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                     : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &DevServer::acceptPending);
    return {};
}

QString DevServer::baseUrl() const {
    QHostAddress a = address_;
    if (a == QHostAddress::Any || a == QHostAddress::AnyIPv4) a = QHostAddress::LocalHost;
    if (a == QHostAddress::AnyIPv6) a = QHostAddress::LocalHostIPv6;
    const QString host =
        a.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + a.toString() + u']' : a.toString();
    return QStringLiteral("http://%1:%2").arg(host).arg(port_);
}

void DevServer::acceptPending() {
    while (connections_ < maxConnections_) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            if (error == EINTR || error == ECONNABORTED) continue;
            // Returning with the notifier still on lets the next pending connection wake this
            // method again.
            if (error == EAGAIN || error == EWOULDBLOCK) return;
            return pause(error);  // out of descriptors or memory, or worse: not again at once
        }
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(fd)) {
            ::close(fd);
            delete socket;
            continue;
        }
        socket->setReadBufferSize(kReadBuffer);
        // A successful accept ends a starved spell, so a later one is warned about again.
        starved_ = false;
        ++connections_;
        // The count falls when the socket is deleted, which the exchange arranges through
        // deleteLater() on disconnect or cut-off.
        connect(socket, &QObject::destroyed, this, &DevServer::onConnectionClosed);
        new HttpExchange(socket, service_);
    }
    notifier_->setEnabled(false);  // at the cap: the next close lets more in
}

void DevServer::pause(int error) {
    notifier_->setEnabled(false);
    if (!starved_)
        qWarning("photoshare-devserver: cannot accept connections (%s); waiting for one to close",
                 std::strerror(error));
    starved_ = true;
    // Until a connection closes or kAcceptRetryMs pass, the listener stays off instead of spinning
    // on a failing accept.
    retry_.start(kAcceptRetryMs);
}

void DevServer::resume() {
    // notifier_ is null before start(), and at the cap the notifier stays off.
    if (!notifier_ || connections_ >= maxConnections_) return;
    retry_.stop();
    notifier_->setEnabled(true);  // level-triggered: waiting connections are taken at once
}

void DevServer::onConnectionClosed() {
    --connections_;
    resume();
}
