// PhotoShareService: the photo-share service's rules, apart from any socket. It takes one parsed
// HTTP request and gives the reply:
//   POST /app/<id>/upload  an Atom 0.3 entry with a Base64 JPEG, authenticated by "X-WSSE"
//                          -> 201 with an Atom entry, or 400 / 401 / 404 / 413 with a short reason
//   GET  /                 an HTML gallery of the uploads
//   GET  /photos/<n>.jpg   an uploaded picture
// The WSSE check follows the UsernameToken rule, written independently of the client: password =
// hex SHA-1 of Username + the application's key; PasswordDigest must equal Base64(SHA-1(decoded
// Nonce + Created + password)); Created must lie within kMaxClockSkew of now; a nonce is accepted
// once per user (remembered for twice the skew).
//
// Uploads are kept in memory and, with a store folder, written there as <n>.jpg and <n>.json.
//
// Thread: the one that created it; no locks.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <utility>

class PhotoShareService {
public:
    static constexpr const char* kAtomNamespace = "http://purl.org/atom/ns#";
    static constexpr qint64 kDefaultMaxBody = 8 * 1024 * 1024;
    static constexpr int kMaxClockSkew = 5 * 60;  // seconds

    struct Request {
        QByteArray method;
        QByteArray path;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray header(const QByteArray& name) const;
    };
    struct Reply {
        int status = 200;
        QByteArray contentType = "text/plain; charset=utf-8";
        QByteArray body;
    };
    struct Upload {
        QString application;
        QString username;
        QString title;
        QString nickname;
        QByteArray jpeg;
        int width = 0;
        int height = 0;
        QDateTime received;
    };

    // `storeDir` empty: memory only.
    explicit PhotoShareService(QString storeDir = {}, qint64 maxBody = kDefaultMaxBody);

    void addApplication(const QString& id, const QString& key) { apps_[id] = key; }
    qint64 maxBody() const { return maxBody_; }
    const QList<Upload>& uploads() const { return uploads_; }

    Reply handle(const Request& request);
    // Whether a POST to `path` names a known application (so the server may refuse an oversized
    // body before reading it, with the status handle() would give).
    bool knowsUploadPath(const QByteArray& path) const;

    // The WSSE check, with `now` as the present. Returns an empty text when the header is good,
    // else the reason. Remembers the nonce of a good header.
    QString checkWSSE(const QByteArray& header, const QString& key, const QDateTime& now);

    static Reply text(int status, const QString& reason);

private:
    Reply upload(const QString& application, const Request& request);
    Reply gallery() const;
    Reply photo(const QByteArray& path) const;
    bool store(const Upload& upload, int index, QString* error) const;

    QString storeDir_;
    qint64 maxBody_;
    QMap<QString, QString> apps_;
    QHash<QString, QDateTime> nonces_;  // user + nonce -> when first seen
    QList<Upload> uploads_;
};
