// JpegCodec: JPEG in and out over libjpeg-turbo.
//
// Decoding treats the file as untrusted: it refuses pictures above a pixel limit before allocating,
// stops a progressive file after a bounded number of scans, and treats libjpeg's warnings about
// missing or broken data as errors (libjpeg would otherwise fill the missing part grey).
// Pixels come out as RGBA8888 premultiplied (opaque) whatever the file's colour space. Every
// failure is a Status with a one-line reason; libjpeg never writes to standard error.
//
// Thread: any; no shared state.
#pragma once

#include "platform/Bitmap.h"
#include "platform/PictureSource.h"
#include "platform/Status.h"

#include <QByteArray>
#include <QString>

namespace JpegCodec {

// Pictures above this many pixels are refused (a 48 MP camera photo still loads).
constexpr qint64 kMaxPixels = 120'000'000;
// Progressive files with more scans than this are refused (a normal one has about ten).
constexpr int kMaxScans = 100;

struct Header {
    int width = 0;
    int height = 0;
    int exifOrientation = 0;  // 0 when absent or unreadable
};

bool isJpeg(const QByteArray& firstBytes);

// Reads the header and the EXIF orientation without decoding pixels. A file is read in large
// pieces, never held whole.
Result<Header> readHeader(const PictureSource& source);

// Decodes at the smallest DCT scale (n/8, n = 1..8) whose size still covers minWidth × minHeight;
// 0 for either means "full size".
Result<Bitmap> decode(const PictureSource& source, int minWidth, int minHeight);

// Exactly width × height pixels (each at most the picture's own): decoded at the smallest DCT scale
// that covers that size, the rows shrunk by area averaging as they come (ImageScaler::RowShrinker).
// The result is ImageScaler::resize(decode(source, width, height), width, height) bit for bit, but
// the DCT-scaled picture is never held whole. The shrinking runs on a second thread, band by band,
// while the decoding goes on (unless Concurrency says no helpers).
Result<Bitmap> decodeShrunk(const PictureSource& source, int width, int height);

// Encodes opaque pixels at quality 1..100 with 4:2:0 chroma.
// `app1` (a complete segment, may be empty) is placed right after the start-of-image marker.
Result<QByteArray> encode(const Bitmap& image, int quality, const QByteArray& app1 = {});

}  // namespace JpegCodec
