// DevServer: a small HTTP/1.1 server for PhotoShareService. One request per connection (the reply
// closes it). Requests must carry Content-Length when they have a body; a head above 16 KiB is
// refused with 400, a body above the service's limit with 413 before it is read, and a client that
// stays silent for kIdleTimeoutMs, or has not sent its request within kRequestTimeoutMs, is dropped.
//
// Thread: the one that created it, which runs a Qt event loop. Does not own the service.
#pragma once

#include "devserver/PhotoShareService.h"

#include <QHostAddress>
#include <QTcpServer>

class DevServer : public QTcpServer {
    Q_OBJECT
public:
    static constexpr qint64 kMaxHead = 16 * 1024;
    static constexpr int kIdleTimeoutMs = 30'000;
    static constexpr int kRequestTimeoutMs = 120'000;

    explicit DevServer(PhotoShareService* service, QObject* parent = nullptr);

    // Listens on `address`:`port` (0: any free port). False with *error on failure.
    bool start(const QHostAddress& address, quint16 port, QString* error);
    QString baseUrl() const;

private:
    void onConnection();
    PhotoShareService* service_;
};
