/*
 * Drives one request through the states Head, Body, Checking, Replying and Lingering, moved by the
 * socket's readyRead and bytesWritten signals and by two single-shot timers. readHead() collects
 * the head, parseHead() checks it and the service's admit() decides. An admitted body goes through
 * readBody() into a file from createBodyFile(), and bodyComplete() hands its path to
 * processUpload(). Every outcome ends in reply(), which writes a head and body or feeds a file
 * through sendMore() within a send window, then half-closes the connection. idle_ restarts on each
 * activity, while deadline_ bounds first the head, then the whole request.
 */
#include "devserver/HttpExchange.h"

#include <QFile>
#include <QTcpSocket>

#include <sys/socket.h>

namespace {

constexpr qint64 kSendWindow = 256 * 1024;  // bytes queued on the socket while a file is sent
constexpr qint64 kSendPiece = 64 * 1024;

QByteArray reasonPhrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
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
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 411:
            return "Length Required";
        case 413:
            return "Payload Too Large";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        default:
            return "Internal Server Error";
    }
}

// A token is one or more visible ASCII characters other than the listed separators; method and
// header names must be tokens.
bool isToken(const QByteArray& name) {
    if (name.isEmpty()) return false;
    for (const char c : name)
        if (uchar(c) <= 32 || uchar(c) >= 127 || QByteArray("()<>@,;:\\\"/[]?={}").contains(c)) return false;
    return true;
}

}  // namespace

HttpExchange::HttpExchange(QTcpSocket* socket, PhotoShareService* service)
    : QObject(socket), socket_(socket), service_(service) {
    idle_.setSingleShot(true);
    deadline_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, this, &HttpExchange::onTimeout);
    connect(&deadline_, &QTimer::timeout, this, &HttpExchange::onTimeout);
    idle_.start(kIdleTimeoutMs);
    deadline_.start(kHeadTimeoutMs);
    connect(socket_, &QTcpSocket::readyRead, this, &HttpExchange::onReadyRead);
    connect(socket_, &QTcpSocket::bytesWritten, this, &HttpExchange::onBytesWritten);
    // The shared flag tells work still running in the service that nobody is waiting. Deleting the
    // socket also deletes this exchange, its child.
    connect(socket_, &QTcpSocket::disconnected, this, [this] {
        cancelled_->store(true);
        socket_->deleteLater();
    });
    // Bytes may already be buffered when the exchange is created; they are read now rather than
    // waiting for another readyRead.
    if (socket_->bytesAvailable() > 0) onReadyRead();
}

HttpExchange::~HttpExchange() {
    cancelled_->store(true);
    if (body_) body_->remove();  // never handed over
}

void HttpExchange::onReadyRead() {
    switch (state_) {
        case State::Head:
            return readHead();
        case State::Body:
            return readBody();
        default:
            socket_->skip(socket_->bytesAvailable());  // nothing more is wanted
    }
}

void HttpExchange::onTimeout() {
    switch (state_) {
        case State::Head:
        case State::Body:
            return reply(PhotoShareService::text(408, QStringLiteral("the request took too long")));
        // Both timers are stopped while the service checks an upload, and the service's reply ends
        // this state.
        case State::Checking:
            return;
        case State::Replying:  // the client does not take the reply
        case State::Lingering:
            return cutOff();
    }
}

void HttpExchange::cutOff() {
    state_ = State::Lingering;
    idle_.stop();
    deadline_.stop();
    socket_->abort();
    socket_->deleteLater();
}

void HttpExchange::readHead() {
    idle_.start(kIdleTimeoutMs);
    // Reads no more than kMaxHead + 4 bytes in all, so a head of exactly kMaxHead still fits with
    // its blank line; a full buffer without that blank line is refused.
    head_ += socket_->read(kMaxHead + 4 - head_.size());
    const qsizetype end = head_.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head_.size() >= kMaxHead + 4)
            reply(PhotoShareService::text(400, QStringLiteral("the request head is too large")));
        return;
    }
    const QByteArray early = head_.mid(end + 4);  // the first bytes of a body, if any
    // left(end + 2) keeps the CR LF of the last header line, so every line parseHead() sees ends
    // in CR LF.
    if (const devserver::Status parsed = parseHead(head_.left(end + 2)); !parsed)
        return reply(PhotoShareService::text(400, parsed.message()));
    head_.clear();
    admission_ = service_->admit(request_, contentLength_);
    if (!admission_.upload) return reply(admission_.reply);

    devserver::Result<std::unique_ptr<QFile>> file = service_->createBodyFile();
    if (!file) {
        PhotoShareService::Reply busy =
            PhotoShareService::text(503, QStringLiteral("cannot keep the entry: %1").arg(file.error()));
        busy.headers.emplaceBack("Retry-After", "5");
        return reply(busy);
    }
    body_ = std::move(file).value();
    // The interim 100 Continue is sent only once the upload is admitted and its file exists, so a
    // client that waits for it sends no body otherwise.
    if (request_.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0)
        socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
    state_ = State::Body;
    deadline_.start(kRequestTimeoutMs);
    // Bytes read with the head beyond Content-Length are dropped. For example, 10 early bytes with
    // a length of 4 keep 4, received_ becomes 4 and the body is complete at once.
    const QByteArray first = early.left(contentLength_);
    if (!first.isEmpty() && body_->write(first) != first.size())
        return reply(PhotoShareService::text(
            500, QStringLiteral("cannot keep the entry: %1").arg(body_->errorString())));
    received_ = first.size();
    if (received_ == contentLength_) return bodyComplete();
    readBody();
}

void HttpExchange::readBody() {
    idle_.start(kIdleTimeoutMs);
    while (received_ < contentLength_ && socket_->bytesAvailable() > 0) {
        // Reads pieces of at most 64 KiB and never past Content-Length, so bytes beyond the body
        // stay in the socket and are skipped later.
        const QByteArray piece = socket_->read(std::min<qint64>(contentLength_ - received_, kSendPiece));
        if (body_->write(piece) != piece.size())
            return reply(PhotoShareService::text(
                500, QStringLiteral("cannot keep the entry: %1").arg(body_->errorString())));
        received_ += piece.size();
    }
    if (received_ == contentLength_) bodyComplete();
}

void HttpExchange::bodyComplete() {
    if (!body_->flush()) {
        return reply(PhotoShareService::text(
            500, QStringLiteral("cannot keep the entry: %1").arg(body_->errorString())));
    }
    body_->close();
    const QString path = body_->fileName();
    body_.reset();  // the service removes the file from here on
    state_ = State::Checking;
    idle_.stop();
    deadline_.stop();
    socket_->skip(socket_->bytesAvailable());
    // The callback uses this exchange. cancelled_ is shared so that the service can see it set if
    // the connection goes away first.
    service_->processUpload(
        admission_, path, this, [this](const PhotoShareService::Reply& r) { reply(r); }, cancelled_);
}

devserver::Status HttpExchange::parseHead(const QByteArray& head) {
    using devserver::Status;
    QList<QByteArray> lines = head.split('\n');
    // Splitting on '\n' after a final CR LF leaves one empty element, which is removed here.
    lines.removeLast();  // after the last CR LF
    for (QByteArray& line : lines) {
        if (!line.endsWith('\r'))
            return Status::refused(QStringLiteral("lines of the head must end in CR LF"));
        line.chop(1);
    }
    const QList<QByteArray> first = lines.value(0).split(' ');
    // The request line needs exactly three fields separated by single spaces; a doubled space or a
    // missing version gives another count and is refused.
    if (first.size() != 3 || !first[0].size() || !isToken(first[0]) || !first[1].startsWith('/') ||
        (first[2] != "HTTP/1.1" && first[2] != "HTTP/1.0"))
        return Status::refused(QStringLiteral("malformed request line"));
    request_.method = first[0];
    request_.path = first[1];
    if (const qsizetype q = request_.path.indexOf('?'); q >= 0) {
        request_.query = request_.path.mid(q + 1);
        request_.path.truncate(q);
    }
    contentLength_ = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon);
        // colon <= 0 refuses both a line without a colon and an empty name.
        if (colon <= 0 || !isToken(name)) return Status::refused(QStringLiteral("malformed header line"));
        const QByteArray value = line.mid(colon + 1).trimmed();
        request_.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            // At most 15 digits keeps the value below 10^15, well within qint64. A repeated header
            // must agree in value, so '5' and '05' pass together.
            bool ok = value.size() > 0 && value.size() <= 15;
            for (const char c : value) ok = ok && c >= '0' && c <= '9';
            const qint64 length = ok ? value.toLongLong() : -1;
            if (!ok || (contentLength_ >= 0 && contentLength_ != length))
                return Status::refused(QStringLiteral("bad Content-Length"));
            contentLength_ = length;
        } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            return Status::refused(QStringLiteral("chunked bodies are not accepted; send Content-Length"));
        }
    }
    return {};
}

void HttpExchange::reply(const PhotoShareService::Reply& r) {
    // Only the first reply is sent; any later call, in Replying or Lingering, does nothing.
    if (state_ == State::Replying || state_ == State::Lingering) return;
    if (body_) {
        // A body still owned here is unfinished, so its file is removed.
        body_->remove();
        body_.reset();
    }
    PhotoShareService::Reply out = r;
    if (!out.file.isEmpty()) {
        outgoing_ = std::make_unique<QFile>(out.file);
        if (!outgoing_->open(QIODevice::ReadOnly)) {
            out = PhotoShareService::text(
                500, QStringLiteral("cannot read the picture: %1").arg(outgoing_->errorString()));
            outgoing_.reset();
        }
    }
    state_ = State::Replying;
    deadline_.stop();
    idle_.start(kIdleTimeoutMs);
    // Content-Length is the file size for a picture, otherwise the body size; every reply closes
    // the connection.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(out.status) + ' ' + reasonPhrase(out.status) + "\r\n";
    head += "Content-Type: " + out.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(outgoing_ ? out.fileSize : out.body.size()) + "\r\n";
    for (const auto& [name, value] : out.headers) head += name + ": " + value + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket_->write(outgoing_ ? head : head + out.body);
    socket_->skip(socket_->bytesAvailable());
    sendMore();
}

void HttpExchange::onBytesWritten() {
    if (state_ != State::Replying) return;
    idle_.start(kIdleTimeoutMs);
    sendMore();
}

void HttpExchange::sendMore() {
    // At most kSendWindow bytes wait on the socket, and bytesWritten calls back to refill it. An
    // empty read ends the file.
    while (outgoing_ && socket_->bytesToWrite() < kSendWindow) {
        const QByteArray piece = outgoing_->read(kSendPiece);
        if (piece.isEmpty()) {
            outgoing_.reset();
            break;
        }
        socket_->write(piece);
    }
    if (outgoing_ || socket_->bytesToWrite() > 0) return;
    // All of the reply is with the kernel: send FIN after it, then drop what still comes in until
    // the client closes (or kLingerMs pass).
    state_ = State::Lingering;
    ::shutdown(int(socket_->socketDescriptor()), SHUT_WR);
    // The idle timer doubles as the linger limit; its timeout in Lingering runs cutOff().
    idle_.start(kLingerMs);
    socket_->skip(socket_->bytesAvailable());
}
