// PngCodec: PNG in, over libpng, for untrusted files.
//
// A picture is decoded one row at a time and each row goes straight into the area-averaging
// shrinker (ImageScaler::RowShrinker), so a large picture asked for at a small size takes the
// memory of the result plus a few rows, never the whole picture. Every colour type and depth
// (palette, grey, grey with alpha, RGB, RGBA; 1 to 16 bits; transparency from tRNS) comes out as
// RGBA8888 premultiplied; 16-bit samples are premultiplied before they are rounded to 8 bits.
// Gamma and colour-profile chunks are not applied, and text and profile chunks are not read.
//
// Interlaced (Adam7) files send the picture in seven passes, each spread over the whole of it, so
// no row is complete before the last pass: such a picture is gathered whole, at 4 bytes a pixel,
// and then shrunk as above. That memory is bounded by kMaxInterlacedPixels.
//
// Pictures above kMaxPixels are refused from their header, before any memory is taken. A file that
// is truncated or damaged (bad CRC of a critical chunk, broken compressed data, missing rows) is
// refused; libpng's errors and warnings become the Status and are never printed.
//
// Thread: any; no shared state.
#pragma once

#include "platform/Bitmap.h"
#include "platform/JpegCodec.h"
#include "platform/PictureSource.h"
#include "platform/Status.h"

#include <QByteArray>

namespace PngCodec {

// The same limit as for JPEG files.
constexpr qint64 kMaxPixels = JpegCodec::kMaxPixels;
// Interlaced pictures are held whole while they are read (256 MiB at this limit).
constexpr qint64 kMaxInterlacedPixels = 64'000'000;

struct Header {
    int width = 0;
    int height = 0;
    bool interlaced = false;
    int exifOrientation = 0;  // from an eXIf chunk before the pixels; 0 when absent or unreadable
};

// Whether the bytes start with the PNG signature.
bool isPng(const QByteArray& firstBytes);

// Reads the header (and the chunks before the pixels) without decoding pixels.
Result<Header> readHeader(const PictureSource& source);

// The picture shrunk to width × height by area averaging; a size of 0, or one larger than the
// picture's own on either axis, keeps that axis at the picture's own size.
Result<Bitmap> decode(const PictureSource& source, int width = 0, int height = 0);

}  // namespace PngCodec
