// HttpProbe: one raw HTTP request to a server on 127.0.0.1, run by the test's event loop, with no
// HTTP library in between (so a test can send what a polite client never would: a body that is
// cut off, a wrong method, no credentials). The body is sent a piece at a time as the socket drains,
// so many large bodies can share one buffer. The reply is read until the server closes.
//
// Thread: the test's main thread.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>

class HttpProbe : public QObject {
public:
    // Sends `head` (a complete request head) and then `body`, or only its first `sendAtMost` bytes
    // (-1: all of it) after which the probe goes quiet and keeps the connection open.
    HttpProbe(quint16 port, QByteArray head, QByteArray body = {}, qint64 sendAtMost = -1);

    // A complete reply is in, or the connection has ended.
    bool finished() const { return finished_; }
    int status() const { return status_; }  // 0: no reply
    QByteArray header(const QByteArray& name) const;
    const QByteArray& body() const { return body_; }
    qint64 bodyBytesSent() const { return sent_; }
    void close() { socket_.abort(); }

private:
    void sendMore();
    void onReadyRead();
    void parse(bool closed);

    QTcpSocket socket_;
    QByteArray head_;
    QByteArray body_out_;
    qint64 limit_;
    qint64 sent_ = 0;
    QByteArray in_;
    bool finished_ = false;
    int status_ = 0;
    QList<std::pair<QByteArray, QByteArray>> headers_;
    QByteArray body_;
};
