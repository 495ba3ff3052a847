// Small pictures made in the tests: JPEGs with a chosen EXIF block, broken files of every kind.
#pragma once

#include "platform/JpegCodec.h"
#include "platform/widgets/QImageBridge.h"

#include <QByteArray>
#include <QImage>
#include <QtEndian>

// An APP1 segment whose IFD0 holds one Orientation entry with `value`. `nextIfd` is written as the
// offset of the next IFD (0: none), so a test can make it loop or point outside the data.
inline QByteArray exifSegment(quint16 value, quint32 nextIfd = 0, bool bigEndian = false) {
    QByteArray tiff;
    auto put16 = [&](quint16 v) {
        char b[2];
        if (bigEndian)
            qToBigEndian(v, b);
        else
            qToLittleEndian(v, b);
        tiff.append(b, 2);
    };
    auto put32 = [&](quint32 v) {
        char b[4];
        if (bigEndian)
            qToBigEndian(v, b);
        else
            qToLittleEndian(v, b);
        tiff.append(b, 4);
    };
    tiff.append(bigEndian ? "MM" : "II", 2);
    put16(42);
    put32(8);       // IFD0 right after the header
    put16(1);       // one entry
    put16(0x0112);  // Orientation
    put16(3);       // SHORT
    put32(1);
    put16(value);
    put16(0);
    put32(nextIfd);
    QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    const quint16 length = quint16(payload.size() + 2);
    segment.append(char(length >> 8)).append(char(length & 0xFF));
    return segment + payload;
}

inline QByteArray jpegOf(const QImage& image, const QByteArray& app1 = {}, int quality = 92) {
    return JpegCodec::encode(toBitmap(image), quality, app1).valueOr(QByteArray());
}
