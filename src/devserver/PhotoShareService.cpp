#include "devserver/PhotoShareService.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QXmlStreamReader>

namespace {

QByteArray sha1(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1); }

// Created: "yyyy-MM-ddTHH:mm:ss" and a zone as +hhmm, -hhmm, +hh:mm or Z.
QDateTime parseCreated(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral(R"(^(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2})(?:Z|([+-])(\d{2}):?(\d{2}))$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return {};
    QDateTime t = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!t.isValid()) return {};
    int offset = 0;
    if (!m.captured(2).isEmpty()) {
        offset = (m.captured(3).toInt() * 60 + m.captured(4).toInt()) * 60;
        if (m.captured(2) == QLatin1String("-")) offset = -offset;
    }
    t.setOffsetFromUtc(offset);
    return t;
}

QString escapeHtml(const QString& text) { return text.toHtmlEscaped(); }

}  // namespace

QByteArray PhotoShareService::Request::header(const QByteArray& name) const {
    for (const auto& [n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

PhotoShareService::PhotoShareService(QString storeDir, qint64 maxBody)
    : storeDir_(std::move(storeDir)), maxBody_(maxBody) {}

PhotoShareService::Reply PhotoShareService::text(int status, const QString& reason) {
    Reply reply;
    reply.status = status;
    reply.body = reason.toUtf8() + '\n';
    return reply;
}

bool PhotoShareService::knowsUploadPath(const QByteArray& path) const {
    static const QRegularExpression re(QStringLiteral("^/app/(.+)/upload$"));
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(path));
    return m.hasMatch() && apps_.contains(m.captured(1));
}

PhotoShareService::Reply PhotoShareService::handle(const Request& request) {
    static const QRegularExpression uploadPath(QStringLiteral("^/app/(.+)/upload$"));
    const QString path = QString::fromUtf8(request.path);
    if (const QRegularExpressionMatch m = uploadPath.match(path); m.hasMatch()) {
        if (!apps_.contains(m.captured(1))) return text(404, QStringLiteral("unknown application"));
        if (request.method != "POST") return text(400, QStringLiteral("uploads are POST requests"));
        return upload(m.captured(1), request);
    }
    if (request.method != "GET") return text(404, QStringLiteral("not found"));
    if (request.path == "/") return gallery();
    if (request.path.startsWith("/photos/")) return photo(request.path);
    return text(404, QStringLiteral("not found"));
}

QString PhotoShareService::checkWSSE(const QByteArray& header, const QString& key, const QDateTime& now) {
    static const QRegularExpression re(QString::fromLatin1(
        R"re(^UsernameToken Username="(.*)", PasswordDigest="([^"]*)", Created="([^"]*)", Nonce="([^"]*)"$)re"));
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(header));
    if (!m.hasMatch()) return QStringLiteral("missing or malformed X-WSSE header");
    const QString user = m.captured(1), digest = m.captured(2), created = m.captured(3),
                  nonce64 = m.captured(4);

    const auto nonce =
        QByteArray::fromBase64Encoding(nonce64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!nonce || nonce.decoded.isEmpty()) return QStringLiteral("the nonce is not Base64");
    const QByteArray password = sha1((user + key).toUtf8()).toHex();
    const QByteArray expected = sha1(nonce.decoded + created.toUtf8() + password).toBase64();
    if (digest.toLatin1() != expected) return QStringLiteral("the password digest does not match");

    const QDateTime when = parseCreated(created);
    if (!when.isValid()) return QStringLiteral("Created is not a time");
    if (std::abs(when.secsTo(now)) > kMaxClockSkew) return QStringLiteral("Created is too far from now");

    for (auto it = nonces_.begin(); it != nonces_.end();) {  // forget nonces that could not pass again
        if (it.value().secsTo(now) > 2 * kMaxClockSkew)
            it = nonces_.erase(it);
        else
            ++it;
    }
    const QString seen = user + u'\n' + nonce64;
    if (nonces_.contains(seen)) return QStringLiteral("the nonce has been used before");
    nonces_.insert(seen, now);
    return {};
}

PhotoShareService::Reply PhotoShareService::upload(const QString& application, const Request& request) {
    if (request.body.size() > maxBody_) return text(413, QStringLiteral("the entry is too large"));
    if (const QString why =
            checkWSSE(request.header("X-WSSE"), apps_.value(application), QDateTime::currentDateTimeUtc());
        !why.isEmpty())
        return text(401, why);

    Upload up;
    up.application = application;
    up.username = QRegularExpression(QString::fromLatin1(R"re(Username="(.*)", PasswordDigest)re"))
                      .match(QString::fromUtf8(request.header("X-WSSE")))
                      .captured(1);
    QXmlStreamReader xml(request.body);
    bool inEntry = false, sawPicture = false;
    QByteArray base64;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
            return text(400, QStringLiteral("no DTD or entities, please"));
        if (token != QXmlStreamReader::StartElement) continue;
        if (!inEntry) {
            if (xml.name() != QLatin1String("entry") || xml.namespaceUri() != QLatin1String(kAtomNamespace))
                return text(400, QStringLiteral("not an Atom 0.3 entry"));
            inEntry = true;
            continue;
        }
        if (xml.namespaceUri() != QLatin1String(kAtomNamespace))
            return text(400, QStringLiteral("element outside the Atom namespace"));
        if (xml.name() == QLatin1String("title")) {
            up.title = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        } else if (xml.name() == QLatin1String("nickname")) {
            up.nickname = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        } else if (xml.name() == QLatin1String("raw_data")) {
            if (xml.attributes().value(QLatin1String("mode")) != QLatin1String("base64") ||
                xml.attributes().value(QLatin1String("type")) != QLatin1String("image/jpeg"))
                return text(400, QStringLiteral("raw_data must be base64 image/jpeg"));
            base64 = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement).toLatin1();
            sawPicture = true;
        } else {
            return text(400, QStringLiteral("unexpected element <%1>").arg(xml.name()));
        }
    }
    if (xml.hasError()) return text(400, QStringLiteral("malformed XML: %1").arg(xml.errorString()));
    if (!inEntry || !sawPicture) return text(400, QStringLiteral("the entry has no raw_data"));

    const auto jpeg = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!jpeg || jpeg.decoded.isEmpty()) return text(400, QStringLiteral("raw_data is not Base64"));
    if (!jpeg.decoded.startsWith("\xFF\xD8\xFF")) return text(400, QStringLiteral("raw_data is not a JPEG"));
    QByteArray bytes = jpeg.decoded;
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "jpeg");
    const QImage picture = reader.read();
    if (picture.isNull()) return text(400, QStringLiteral("raw_data is not a readable JPEG"));
    up.jpeg = bytes;
    up.width = picture.width();
    up.height = picture.height();
    up.received = QDateTime::currentDateTimeUtc();

    const int index = int(uploads_.size()) + 1;
    QString error;
    if (!store(up, index, &error)) return text(500, QStringLiteral("cannot store the upload: %1").arg(error));
    uploads_.append(up);

    Reply reply;
    reply.status = 201;
    reply.contentType = "application/atom+xml; charset=utf-8";
    reply.body =
        QStringLiteral(
            "<entry xmlns=\"%1\"><title>%2</title><id>tag:photoshare,%3:%4</id>"
            "<link rel=\"alternate\" type=\"image/jpeg\" href=\"/photos/%4.jpg\"/></entry>")
            .arg(QLatin1String(kAtomNamespace), up.title.toHtmlEscaped(), application.toHtmlEscaped())
            .arg(index)
            .toUtf8();
    return reply;
}

bool PhotoShareService::store(const Upload& up, int index, QString* error) const {
    if (storeDir_.isEmpty()) return true;
    if (!QDir().mkpath(storeDir_)) {
        *error = QStringLiteral("cannot make %1").arg(storeDir_);
        return false;
    }
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QSaveFile file(QDir(storeDir_).filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            *error = file.errorString();
            return false;
        }
        return true;
    };
    QJsonObject meta{{QStringLiteral("application"), up.application},
                     {QStringLiteral("username"), up.username},
                     {QStringLiteral("title"), up.title},
                     {QStringLiteral("nickname"), up.nickname},
                     {QStringLiteral("width"), up.width},
                     {QStringLiteral("height"), up.height},
                     {QStringLiteral("bytes"), qint64(up.jpeg.size())},
                     {QStringLiteral("received"), up.received.toString(Qt::ISODate)}};
    return write(QStringLiteral("%1.jpg").arg(index), up.jpeg) &&
           write(QStringLiteral("%1.json").arg(index), QJsonDocument(meta).toJson());
}

PhotoShareService::Reply PhotoShareService::gallery() const {
    QString html = QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>PhotoShare</title>"
        "</head><body><h1>PhotoShare</h1>");
    if (uploads_.isEmpty()) html += QStringLiteral("<p>No uploads yet.</p>");
    for (qsizetype i = uploads_.size(); i-- > 0;) {
        const Upload& up = uploads_[i];
        html += QStringLiteral(
                    "<figure><img src=\"/photos/%1.jpg\" width=\"%2\" height=\"%3\" alt=\"\">"
                    "<figcaption>%4 (%5, %6)</figcaption></figure>")
                    .arg(i + 1)
                    .arg(up.width)
                    .arg(up.height)
                    .arg(escapeHtml(up.title), escapeHtml(up.application), up.received.toString(Qt::ISODate));
    }
    html += QStringLiteral("</body></html>");
    Reply reply;
    reply.contentType = "text/html; charset=utf-8";
    reply.body = html.toUtf8();
    return reply;
}

PhotoShareService::Reply PhotoShareService::photo(const QByteArray& path) const {
    static const QRegularExpression re(QStringLiteral(R"(^/photos/(\d{1,9})\.jpg$)"));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(path));
    const int index = m.hasMatch() ? m.captured(1).toInt() : 0;
    if (index < 1 || index > uploads_.size()) return text(404, QStringLiteral("no such photo"));
    Reply reply;
    reply.contentType = "image/jpeg";
    reply.body = uploads_[index - 1].jpeg;
    return reply;
}
