// LoopbackServer: a scripted HTTP peer on 127.0.0.1 for one test. It reads each request (head, and a
// body of Content-Length bytes), keeps it, and hands the socket to the script, which answers as the
// test wants: properly, badly, slowly or not at all. Sockets and their timers go with the server.
#pragma once

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

class LoopbackServer : public QObject {
public:
    using Script = std::function<void(QTcpSocket*)>;

    explicit LoopbackServer(Script script) : script_(std::move(script)) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++connections;
                auto* buffer = new QByteArray;
                QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0) return;
                    qsizetype length = 0;
                    for (const QByteArray& line : buffer->left(end).split('\n'))
                        if (line.toLower().startsWith("content-length:"))
                            length = line.mid(15).trimmed().toLongLong();
                    if (buffer->size() < end + 4 + length) return;
                    requests.append(buffer->left(end + 4 + length));
                    buffer->remove(0, end + 4 + length);
                    script_(socket);
                });
            }
        });
    }

    QString url(const QString& path = QStringLiteral("/")) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    quint16 port() const { return server_.serverPort(); }

    // Answers with a complete reply and closes.
    static Script reply(int status, const QByteArray& body, const QByteArray& extraHeaders = {}) {
        return [=](QTcpSocket* s) {
            s->write("HTTP/1.1 " + QByteArray::number(status) +
                     " Status\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + extraHeaders +
                     "Connection: close\r\n\r\n" + body);
            s->disconnectFromHost();
        };
    }

    int connections = 0;
    QList<QByteArray> requests;

private:
    QTcpServer server_;
    Script script_;
};
