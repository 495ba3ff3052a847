// DevServer: the photo-share service on a listening TCP socket. Each accepted connection gets an
// HttpExchange (one request, one reply).
//
// At most maxConnections() connections are open at once; beyond that the listener stops accepting
// (new connections wait in the kernel's backlog) until one closes. When the process runs out of
// file descriptors or memory (EMFILE, ENFILE, ENOBUFS, ENOMEM), the listener pauses instead of
// retrying at once: it tries again when a connection closes, or after kAcceptRetryMs.
//
// Thread: the one that created it, which runs a Qt event loop. Does not own the service, which must
// outlive it. Destroying the server closes the listener and every connection.
#pragma once

#include "devserver/HttpExchange.h"
#include "devserver/PhotoShareService.h"
#include "devserver/Status.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>  // DevServer was a QTcpServer once; its users may still expect the header
#include <QTimer>

class QSocketNotifier;

class DevServer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxHead = HttpExchange::kMaxHead;
    static constexpr int kDefaultMaxConnections = 64;
    static constexpr int kAcceptRetryMs = 250;

    explicit DevServer(PhotoShareService* service, QObject* parent = nullptr);
    ~DevServer() override;

    void setMaxConnections(int count) { maxConnections_ = std::max(1, count); }
    int maxConnections() const { return maxConnections_; }
    int connections() const { return connections_; }

    // Listens on `address`:`port` (0: any free port), or says why it cannot.
    devserver::Status start(const QHostAddress& address, quint16 port);
    QString baseUrl() const;

private:
    void acceptPending();
    void pause(int error);
    void resume();
    void onConnectionClosed();

    PhotoShareService* const service_;
    int listener_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QTimer retry_;
    QHostAddress address_;
    quint16 port_ = 0;
    int maxConnections_ = kDefaultMaxConnections;
    int connections_ = 0;
    bool starved_ = false;
};
