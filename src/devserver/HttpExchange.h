// HttpExchange: one HTTP/1.1 request and its reply on one accepted connection (the reply closes it).
//
// The head (at most kMaxHead bytes, within kHeadTimeoutMs) goes to PhotoShareService::admit()
// before any of the body is read: a refusal is sent at once. An admitted upload's body (announced by
// Content-Length; "Expect: 100-continue" is answered) is written to a temporary file as it arrives,
// never kept in memory, then handed to the service, whose reply comes back on this thread. A client
// that stays silent for kIdleTimeoutMs, or has not sent its whole request within kRequestTimeoutMs,
// is cut off. A picture is sent from its file a piece at a time, as the client takes it.
//
// After the reply the connection is half-closed and whatever the client still sends is read and
// dropped for at most kLingerMs, so that a client still sending a refused body sees the reply
// instead of a reset. Incoming bytes are read and dropped in every state where they are not wanted,
// so nothing piles up in memory.
//
// Thread: the one that runs the server's event loop. The exchange is a child of its socket and dies
// with it; the socket deletes itself once the connection is closed.
#pragma once

#include "devserver/PhotoShareService.h"
#include "devserver/Status.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <memory>

class QFile;
class QTcpSocket;

class HttpExchange : public QObject {
public:
    static constexpr qint64 kMaxHead = 16 * 1024;
    static constexpr int kHeadTimeoutMs = 10'000;
    static constexpr int kIdleTimeoutMs = 30'000;
    static constexpr int kRequestTimeoutMs = 120'000;
    static constexpr int kLingerMs = 2'000;

    HttpExchange(QTcpSocket* socket, PhotoShareService* service);
    ~HttpExchange() override;

private:
    enum class State { Head, Body, Checking, Replying, Lingering };

    void onReadyRead();
    void onBytesWritten();
    void onTimeout();
    void readHead();
    void readBody();
    // Fills request_ and contentLength_ (-1: none announced) from the head, or says why it is refused.
    devserver::Status parseHead(const QByteArray& head);
    void bodyComplete();
    void reply(const PhotoShareService::Reply& reply);
    void sendMore();
    void cutOff();

    QTcpSocket* const socket_;
    PhotoShareService* const service_;
    State state_ = State::Head;
    QTimer idle_;
    QTimer deadline_;
    QByteArray head_;
    PhotoShareService::RequestHead request_;
    PhotoShareService::Admission admission_;
    std::unique_ptr<QFile> body_;  // the incoming body, until it is handed to the service
    qint64 contentLength_ = 0;
    qint64 received_ = 0;
    std::unique_ptr<QFile> outgoing_;  // a picture being sent
    std::shared_ptr<std::atomic_bool> cancelled_ = std::make_shared<std::atomic_bool>(false);
};
