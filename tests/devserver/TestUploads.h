// What the devserver tests send: WSSE headers made by the client's own code, Atom entries, request
// heads, pictures, and a progressive JPEG with thousands of scans.
#pragma once

#include <QByteArray>
#include <QString>

namespace TestUploads {

inline const QString kApp = QStringLiteral("marvik-plumeo");
inline const QString kKey = QStringLiteral("k2vq8r0xwzt5ndm4a");

// A fresh X-WSSE value for `user` (the nonce follows the second: one user, one upload a second).
QByteArray wsse(const QString& user, const QString& key = kKey);
QByteArray entry(const QByteArray& base64, const QByteArray& title = "by Plumeo");
QByteArray uploadHead(const QByteArray& wsse, qint64 contentLength, const QByteArray& method = "POST",
                      const QByteArray& path = "/app/marvik-plumeo/upload");
QByteArray getHead(const QByteArray& path);
// A JPEG of a picture unlike any other `seed` gives.
QByteArray jpeg(int width, int height, int seed = 0);
// A flat grey progressive JPEG of side × side pixels whose last scan (a first AC scan, so that each
// repetition is a valid one) appears `scans` times: a few bytes a scan, each costing a pass over
// the whole picture.
QByteArray scanBomb(int side, int scans);

}  // namespace TestUploads
