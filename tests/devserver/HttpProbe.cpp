/*
 * Drives one raw HTTP exchange over a QTcpSocket. The constructor wires the socket's signals and
 * starts connecting; once connected the head is written, and each bytesWritten tops the body up
 * until limit_ bytes have gone. Incoming bytes pile up in in_, and parse takes the first reply
 * that is not 100 once its head and its Content-Length worth of body are in. A disconnect or
 * socket error runs a last parse that finishes the probe even without a reply. finished_ stops
 * both sending and parsing, so the first complete reply is the one kept.
 */
#include "HttpProbe.h"

#include <QHostAddress>

namespace {
constexpr qint64 kPiece = 64 * 1024;
}

HttpProbe::HttpProbe(quint16 port, QByteArray head, QByteArray body, qint64 sendAtMost)
    : head_(std::move(head)),
      body_out_(std::move(body)),
      limit_(sendAtMost < 0 ? body_out_.size() : sendAtMost) {
    connect(&socket_, &QTcpSocket::connected, this, [this] {
        socket_.write(head_);
        sendMore();
    });
    connect(&socket_, &QTcpSocket::bytesWritten, this, &HttpProbe::sendMore);
    connect(&socket_, &QTcpSocket::readyRead, this, &HttpProbe::onReadyRead);
    connect(&socket_, &QTcpSocket::disconnected, this, [this] { parse(true); });
    // Bytes that arrived just before the error are read first, so a reply followed by a reset is
    // still parsed.
    connect(&socket_, &QTcpSocket::errorOccurred, this, [this] {
        in_ += socket_.readAll();
        parse(true);
    });
    socket_.connectToHost(QHostAddress::LocalHost, port);
}

QByteArray HttpProbe::header(const QByteArray& name) const {
    // The first name that matches, ignoring case, wins. A missing header gives an empty array, so
    // a missing Content-Length parses as 0.
    for (const auto& [n, v] : headers_)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

void HttpProbe::sendMore() {
    if (finished_ || socket_.state() != QAbstractSocket::ConnectedState) return;
    // At most about four pieces (256 KiB) are queued at once; each bytesWritten calls back in to
    // refill. For example, a 1 MiB limit queues four 64 KiB writes, then waits for the socket to
    // drain.
    while (sent_ < limit_ && socket_.bytesToWrite() < 4 * kPiece) {
        const qint64 n = std::min(kPiece, limit_ - sent_);
        socket_.write(body_out_.constData() + sent_, n);
        sent_ += n;
    }
}

void HttpProbe::onReadyRead() {
    in_ += socket_.readAll();
    parse(false);
}

void HttpProbe::parse(bool closed) {
    if (finished_) return;
    for (;;) {
        const qsizetype end = in_.indexOf("\r\n\r\n");
        if (end < 0) break;
        const QList<QByteArray> lines = in_.left(end).split('\n');
        // Characters 9 to 11 of "HTTP/1.1 200 OK" are "200"; a malformed status line gives 0.
        const int status = lines.value(0).mid(9, 3).toInt();
        // A 100 Continue head is dropped and the loop looks for the real reply behind it.
        if (status == 100) {  // an interim reply
            in_.remove(0, end + 4);
            continue;
        }
        headers_.clear();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0) headers_.append({line.left(colon), line.mid(colon + 1).trimmed()});
        }
        const qint64 length = header("Content-Length").toLongLong();
        // The body is not all in yet: wait for more bytes unless the connection has closed.
        if (in_.size() - end - 4 < length) break;
        status_ = status;
        body_ = in_.mid(end + 4, length);
        finished_ = true;
        return;
    }
    // A closed connection with no complete reply still counts as finished, with status_ left at 0.
    if (closed) finished_ = true;
}
