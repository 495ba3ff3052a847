/*
 * Builds the byte strings the devserver tests send: X-WSSE values signed by the client's own code
 * at the current time, Atom upload entries, hand-written request heads, and JPEG pictures.
 * scanBomb drives libjpeg directly with a custom progressive script, then copies the last scan
 * many times before the end marker.
 */
#include "TestUploads.h"

#include "photoshare/PSAuthentication.h"
#include "photoshare/WSSEHeader.h"
#include "platform/JpegCodec.h"

#include <QDateTime>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace TestUploads {

QByteArray wsse(const QString& user, const QString& key) {
    return WSSEHeader::HTTPHeaderForUser(user, PSAuthentication::passwordFor(user, key),
                                         QDateTime::currentDateTime())
        .toUtf8();
}

QByteArray entry(const QByteArray& base64, const QByteArray& title) {
    return "<entry xmlns=\"http://purl.org/atom/ns#\"><title>" + title +
           "</title><raw_data mode=\"base64\" type=\"image/jpeg\">" + base64 + "</raw_data></entry>";
}

QByteArray uploadHead(const QByteArray& wsse, qint64 contentLength, const QByteArray& method,
                      const QByteArray& path) {
    // X-WSSE is left out when wsse is empty, and Content-Length when contentLength is negative, so
    // tests can send heads that lack either one.
    QByteArray head = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!wsse.isEmpty()) head += "X-WSSE: " + wsse + "\r\n";
    if (contentLength >= 0) head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    return head + "\r\n";
}

QByteArray getHead(const QByteArray& path) { return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

QByteArray jpeg(int width, int height, int seed) {
    Bitmap image = Bitmap::uninitialized(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image.scanLine(y) + 4 * x;
            // The first two bytes ramp with x and y; the third mixes in seed times 47, so each
            // seed gives a different picture. Alpha stays opaque.
            p[0] = uint8_t((x * 255) / width);
            p[1] = uint8_t((y * 255) / height);
            p[2] = uint8_t((x * 3 + y * 5 + seed * 47) % 256);
            p[3] = 255;
        }
    // A failed encode gives an empty array.
    return JpegCodec::encode(image, 80).valueOr(QByteArray());
}

QByteArray scanBomb(int side, int scans) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(side);
    c.image_height = JDIMENSION(side);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    // DC of all components, then all AC of each component, at full precision: repeating the last
    // scan is a valid progression that replaces the same coefficients again.
    static jpeg_scan_info script[4] = {
        {3, {0, 1, 2, 0}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 0}, {1, {1}, 1, 63, 0, 0}, {1, {2}, 1, 63, 0, 0}};
    c.scan_info = script;
    c.num_scans = 4;
    jpeg_start_compress(&c, TRUE);
    // Every sample is 128, so the picture is flat grey and the scans stay small.
    std::vector<JSAMPLE> row(size_t(side) * 3, 128);
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    const QByteArray progressive(reinterpret_cast<const char*>(out), qsizetype(size));
    jpeg_destroy_compress(&c);
    // jpeg_mem_dest allocates its buffer with malloc, so it is freed here, after its bytes have
    // been copied.
    std::free(out);

    const qsizetype last = progressive.lastIndexOf(QByteArray("\xFF\xDA", 2));
    // The last scan runs from its SOS marker up to, but not including, the two-byte end marker.
    const QByteArray scan = progressive.mid(last, progressive.size() - 2 - last);
    QByteArray bomb = progressive.left(progressive.size() - 2);
    // This adds scans - 4 copies, so the file holds exactly `scans` scans. For example, scans = 10
    // adds 6 copies to the four written by libjpeg.
    for (int i = 1; i < scans - 3; ++i) bomb += scan;
    return bomb + QByteArray("\xFF\xD9", 2);
}

}  // namespace TestUploads
