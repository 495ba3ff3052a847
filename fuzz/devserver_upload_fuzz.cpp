// The photo-share service's handling of an upload from anyone: the X-WSSE header and the Atom entry
// are both outside input. The first line of the input is the header, the rest the body; a first
// line of just "V" stands for a valid header, so that the entry parser is reached as well.
#include "devserver/PhotoShareService.h"

#include <QCryptographicHash>
#include <cstddef>
#include <cstdint>

namespace {

QByteArray validHeader() {
    static int n = 0;
    const QByteArray user = "fuzz-" + QByteArray::number(++n);
    const QByteArray password = QCryptographicHash::hash(user + "key", QCryptographicHash::Sha1).toHex();
    const QByteArray created = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1();
    const QByteArray nonce = "nonce" + QByteArray::number(n);
    const QByteArray digest =
        QCryptographicHash::hash(nonce + created + password, QCryptographicHash::Sha1).toBase64();
    return "UsernameToken Username=\"" + user + "\", PasswordDigest=\"" + digest + "\", Created=\"" +
           created + "\", Nonce=\"" + nonce.toBase64() + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static PhotoShareService service = [] {
        PhotoShareService s({}, 1 << 20);
        s.addApplication(QStringLiteral("fuzz"), QStringLiteral("key"));
        return s;
    }();
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype newline = input.indexOf('\n');
    PhotoShareService::Request request;
    request.method = "POST";
    request.path = "/app/fuzz/upload";
    const QByteArray first = newline < 0 ? input : input.left(newline);
    request.headers.append({"X-WSSE", first == "V" ? validHeader() : first});
    request.body = newline < 0 ? QByteArray() : input.mid(newline + 1);
    const PhotoShareService::Reply reply = service.handle(request);
    if (reply.status != 201 && reply.status != 400 && reply.status != 401 && reply.status != 413)
        __builtin_trap();
    return 0;
}
