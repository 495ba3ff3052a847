// The photo-share service's checks of an upload from anyone: the X-WSSE header, the Atom entry and
// the picture in it are all outside input. The first line of the input is the header, the rest the
// body; a first line of just "V" stands for a valid header. The body's picture is decoded into
// memory and checked as a JPEG, as the server does with its files.
#include "devserver/AtomEntryReader.h"
#include "devserver/JpegCheck.h"
#include "devserver/PhotoShareService.h"

#include <QBuffer>
#include <QCoreApplication>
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
    static int argc = 1;
    static char name[] = "devserver_upload_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static PhotoShareService service;  // the store is a temporary folder; nothing is committed here
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype newline = input.indexOf('\n');
    const QByteArray first = newline < 0 ? input : input.left(newline);
    const devserver::Status why = service.checkWSSE(first == "V" ? validHeader() : first,
                                                    QStringLiteral("key"), QDateTime::currentDateTimeUtc());
    if (first == "V" && !why) __builtin_trap();
    if (!why && !why.isRefused()) __builtin_trap();  // a header is only ever refused
    if (newline < 0) return 0;

    QByteArray body = input.mid(newline + 1), picture;
    QBuffer in(&body), out(&picture);
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    const devserver::Result<AtomEntryReader::Entry> entry = AtomEntryReader::read(&in, &out);
    if (!entry) {
        if (!entry.status().isRefused()) __builtin_trap();  // a buffer always takes the bytes
        return 0;
    }
    if (entry->pictureBytes != picture.size()) __builtin_trap();
    const devserver::Result<JpegCheck::Picture> info = JpegCheck::checkBytes(picture);
    if (info && (info->width <= 0 || info->height <= 0)) __builtin_trap();
    if (!info && !info.status().isRefused()) __builtin_trap();  // bytes in memory are never an I/O error
    return 0;
}
