#include "devserver/DevServer.h"

#include <QTcpSocket>
#include <QTimer>

namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 413:
            return "Payload Too Large";
        default:
            return "Internal Server Error";
    }
}

void sendReply(QTcpSocket* socket, const PhotoShareService::Reply& reply) {
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    if (reply.status == 401) head += "WWW-Authenticate: WSSE profile=\"UsernameToken\"\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head + reply.body);
    socket->disconnectFromHost();  // after the bytes are out
}

// One connection: gathers the head, then the body, then answers once.
class Exchange : public QObject {
public:
    Exchange(QTcpSocket* socket, PhotoShareService* service)
        : QObject(socket), socket_(socket), service_(service) {
        idle_.setSingleShot(true);
        idle_.start(DevServer::kIdleTimeoutMs);
        connect(&idle_, &QTimer::timeout, socket_, &QTcpSocket::abort);
        deadline_.setSingleShot(true);
        deadline_.start(DevServer::kRequestTimeoutMs);  // a client that trickles its request is cut off too
        connect(&deadline_, &QTimer::timeout, socket_, &QTcpSocket::abort);
        connect(socket_, &QTcpSocket::readyRead, this, &Exchange::onData);
        connect(socket_, &QTcpSocket::disconnected, socket_, &QObject::deleteLater);
    }

private:
    void fail(int status, const QString& reason) {
        answered_ = true;
        sendReply(socket_, PhotoShareService::text(status, reason));
    }

    void onData() {
        if (answered_) {
            socket_->readAll();  // a refused body is drained, not kept
            return;
        }
        idle_.start(DevServer::kIdleTimeoutMs);
        buffer_ += socket_->readAll();
        if (!headDone_) {
            const qsizetype end = buffer_.indexOf("\r\n\r\n");
            if (end < 0) {
                if (buffer_.size() > DevServer::kMaxHead)
                    fail(400, QStringLiteral("the request head is too large"));
                return;
            }
            if (end > DevServer::kMaxHead) return fail(400, QStringLiteral("the request head is too large"));
            if (!parseHead(buffer_.left(end))) return fail(400, QStringLiteral("malformed request"));
            buffer_.remove(0, end + 4);
            headDone_ = true;
            const QByteArray length = request_.header("Content-Length");
            if (!request_.header("Transfer-Encoding").isEmpty())
                return fail(400, QStringLiteral("chunked bodies are not accepted; send Content-Length"));
            bool ok = true;
            contentLength_ = length.isEmpty() ? 0 : length.trimmed().toLongLong(&ok);
            if (!ok || contentLength_ < 0) return fail(400, QStringLiteral("bad Content-Length"));
            if (contentLength_ > service_->maxBody()) {
                if (!service_->knowsUploadPath(request_.path))
                    return fail(404, QStringLiteral("unknown application"));
                return fail(413, QStringLiteral("the entry is too large"));
            }
        }
        if (buffer_.size() < contentLength_) return;
        request_.body = buffer_.left(contentLength_);
        buffer_.clear();
        answered_ = true;
        idle_.stop();
        deadline_.stop();
        sendReply(socket_, service_->handle(request_));
    }

    bool parseHead(const QByteArray& head) {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        if (first.size() != 3 || !first[2].startsWith("HTTP/1.")) return false;
        request_.method = first[0];
        request_.path = first[1];
        if (const qsizetype q = request_.path.indexOf('?'); q >= 0) request_.path.truncate(q);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) return false;
            request_.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        return true;
    }

    QTcpSocket* socket_;
    PhotoShareService* service_;
    QTimer idle_;
    QTimer deadline_;
    QByteArray buffer_;
    PhotoShareService::Request request_;
    qint64 contentLength_ = 0;
    bool headDone_ = false;
    bool answered_ = false;
};

}  // namespace

DevServer::DevServer(PhotoShareService* service, QObject* parent) : QTcpServer(parent), service_(service) {
    connect(this, &QTcpServer::newConnection, this, &DevServer::onConnection);
}

bool DevServer::start(const QHostAddress& address, quint16 port, QString* error) {
    if (listen(address, port)) return true;
    if (error) *error = errorString();
    return false;
}

QString DevServer::baseUrl() const {
    const QHostAddress a = serverAddress();
    const QString host =
        a.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + a.toString() + u']' : a.toString();
    return QStringLiteral("http://%1:%2").arg(host).arg(serverPort());
}

void DevServer::onConnection() {
    while (QTcpSocket* socket = nextPendingConnection()) new Exchange(socket, service_);
}
