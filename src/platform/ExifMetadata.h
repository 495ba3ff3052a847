// ExifMetadata: the few EXIF fields Plumeo reads and writes, over libexif.
//
// Thread: any; no shared state.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace ExifMetadata {

// The Orientation tag (1..8 as stored) of an APP1 payload starting with "Exif\0\0", or 0 when the
// payload holds none or cannot be read. Never reads outside `app1`.
int orientation(const QByteArray& app1);

struct Fields {
    QDateTime date;       // DateTime and DateTimeOriginal
    QString software;     // Software
    QString description;  // ImageDescription
};

// A complete APP1 segment (marker, length, "Exif\0\0", TIFF data) with Orientation 1 and `fields`;
// empty when it cannot be made.
QByteArray app1Segment(const Fields& fields);

// Reads the fields back from a JPEG file's bytes (for tests and tools); default values where absent.
Fields read(const QByteArray& jpeg, int* orientationOut = nullptr);

}  // namespace ExifMetadata
