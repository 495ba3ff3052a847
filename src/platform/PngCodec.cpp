#include "platform/PngCodec.h"

#include "platform/ExifMetadata.h"
#include "platform/ImageScaler.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace PngCodec {
namespace {

// A file is read in pieces of this size (libpng asks for a few KiB at a time).
constexpr qint64 kReadPiece = 256 * 1024;
// Ancillary chunks that nothing here uses (texts, colour profiles, suggested palettes): skipped
// unread, so their compressed contents are never inflated.
constexpr png_byte kIgnoredChunks[] = "iCCP\0iTXt\0tEXt\0zTXt\0sPLT";
constexpr int kIgnoredChunkCount = 5;

// Everything a decode touches across libpng's longjmp lives here, on the heap.
struct DecodeState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const PictureSource* source = nullptr;
    std::unique_ptr<uint8_t[]> piece;  // a file's bytes [pieceAt, pieceAt + pieceSize)
    qint64 pieceAt = 0;
    qint64 pieceSize = 0;
    qint64 offset = 0;  // of the next byte libpng reads
    bool truncated = false;
    int readError = 0;  // errno of a failed read
    char message[256]{};
    QString refusal;  // why a readable picture is refused (too large, no memory)

    Header header;
    int bytesPerPixel = 4;                 // of a row as libpng hands it over: 4 or 8
    std::unique_ptr<uint8_t[]> libpngRow;  // one row from libpng (RGBA, 8 or 16 bits)
    std::unique_ptr<uint8_t[]> row;        // the same row as RGBA8888 premultiplied
    Bitmap whole;                          // an interlaced picture, gathered whole
    std::unique_ptr<ImageScaler::RowShrinker> shrinker;
    Bitmap out;  // the result when it is the full size

    ~DecodeState() { png_destroy_read_struct(&png, &info, nullptr); }
};

DecodeState& stateOf(png_structp png) { return *static_cast<DecodeState*>(png_get_error_ptr(png)); }

void onError(png_structp png, png_const_charp message) {
    std::snprintf(stateOf(png).message, sizeof stateOf(png).message, "%s", message ? message : "");
    png_longjmp(png, 1);
}

// Warnings are about chunks that are skipped or slightly off; the pixels are still whole.
void onWarning(png_structp, png_const_charp) {}

void readData(png_structp png, png_bytep into, size_t length) {
    DecodeState& s = stateOf(png);
    if (!s.source->isFile()) {
        const qint64 n = s.source->read(s.offset, into, qint64(length));
        s.offset += std::max<qint64>(0, n);
        if (n != qint64(length)) {
            s.truncated = true;
            png_error(png, "file ends early");
        }
        return;
    }
    while (length > 0) {
        if (s.offset < s.pieceAt || s.offset >= s.pieceAt + s.pieceSize) {
            if (!s.piece) s.piece.reset(new (std::nothrow) uint8_t[kReadPiece]);
            if (!s.piece) png_error(png, "out of memory");
            const qint64 n = s.source->read(s.offset, s.piece.get(), kReadPiece);
            if (n < 0) {
                s.readError = errno ? errno : EIO;
                png_error(png, "read error");
            }
            if (n == 0) {
                s.truncated = true;
                png_error(png, "file ends early");
            }
            s.pieceAt = s.offset;
            s.pieceSize = n;
        }
        const size_t take = std::min(length, size_t(s.pieceAt + s.pieceSize - s.offset));
        std::memcpy(into, s.piece.get() + (s.offset - s.pieceAt), take);
        into += take;
        length -= take;
        s.offset += qint64(take);
    }
}

// The one-line reason for a failure that came through libpng's error handler.
Status failure(const DecodeState& s) {
    if (s.truncated) return Status::error(QStringLiteral("the file ends before the picture does"));
    if (s.readError)
        return Status::error(QStringLiteral("cannot read the file: %1")
                                 .arg(QString::fromLocal8Bit(std::strerror(s.readError))));
    return Status::error(QStringLiteral("damaged PNG file (%1)").arg(QString::fromLatin1(s.message)));
}

// Makes libpng's structures for `source`; false when they cannot be had.
bool create(DecodeState& s, const PictureSource& source) {
    s.source = &source;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, onError, onWarning);
    if (!s.png) return false;
    s.info = png_create_info_struct(s.png);
    return s.info != nullptr;
}

// Reads the chunks up to the pixels and checks the size. Runs under the caller's setjmp. False, with
// s.refusal, when the picture is refused.
bool readInfo(DecodeState& s) {
    png_set_read_fn(s.png, &s, readData);
    png_set_chunk_malloc_max(s.png, 8 * 1024 * 1024);
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks, kIgnoredChunkCount);
    png_read_info(s.png, s.info);
    const png_uint_32 w = png_get_image_width(s.png, s.info);
    const png_uint_32 h = png_get_image_height(s.png, s.info);
    s.header.interlaced = png_get_interlace_type(s.png, s.info) != PNG_INTERLACE_NONE;
    const qint64 pixels = qint64(w) * qint64(h);
    if (pixels > kMaxPixels || (s.header.interlaced && pixels > kMaxInterlacedPixels)) {
        s.refusal = QStringLiteral("picture too large (%1x%2 pixels%3)")
                        .arg(w)
                        .arg(h)
                        .arg(s.header.interlaced ? QStringLiteral(", interlaced") : QString());
        return false;
    }
    s.header.width = int(w);
    s.header.height = int(h);
#ifdef PNG_eXIf_SUPPORTED
    png_uint_32 exifSize = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(s.png, s.info, &exifSize, &exif) != 0 && exif && exifSize > 0) {
        // The chunk holds the TIFF data alone; the reader wants it as it stands in a JPEG's APP1.
        const QByteArray app1 =
            QByteArray("Exif\0\0", 6) + QByteArray(reinterpret_cast<const char*>(exif), qsizetype(exifSize));
        s.header.exifOrientation = ExifMetadata::orientation(app1);
    }
#endif
    return true;
}

// RGBA8888 premultiplied with the rounding Qt's conversions use, so that pictures come out as they
// did when Qt decoded them.
inline uint8_t premultiply8(unsigned c, unsigned a) {
    const unsigned t = c * a;
    return uint8_t((t + (t >> 8) + 0x80) >> 8);
}
inline unsigned div65535(unsigned x) { return (x + (x >> 16) + 0x8000u) >> 16; }  // x / 65535, rounded
inline uint8_t to8(unsigned x) { return uint8_t((x * 255u + 32895u) >> 16); }     // x / 257, rounded

void convert8(const uint8_t* in, uint8_t* out, int count) {
    for (int i = 0; i < count; ++i, in += 4, out += 4) {
        const unsigned a = in[3];
        if (a == 255) {
            std::memcpy(out, in, 4);
        } else {
            out[0] = premultiply8(in[0], a);
            out[1] = premultiply8(in[1], a);
            out[2] = premultiply8(in[2], a);
            out[3] = uint8_t(a);
        }
    }
}

// 16-bit samples, big-endian as libpng hands them over: premultiplied at 16 bits, then rounded.
void convert16(const uint8_t* in, uint8_t* out, int count) {
    for (int i = 0; i < count; ++i, in += 8, out += 4) {
        const unsigned a = unsigned(in[6]) << 8 | in[7];
        for (int c = 0; c < 3; ++c) {
            const unsigned v = unsigned(in[2 * c]) << 8 | in[2 * c + 1];
            out[c] = to8(div65535(v * a));
        }
        out[3] = to8(a);
    }
}

// Converts `count` pixels of libpng's row starting at pixel `first`, every `step`-th, into `out`
// at the same positions.
void convertPixels(const DecodeState& s, const uint8_t* in, uint8_t* out, int first, int step, int count) {
    if (step == 1) {
        if (s.bytesPerPixel == 8)
            convert16(in + size_t(first) * 8, out + size_t(first) * 4, count);
        else
            convert8(in + size_t(first) * 4, out + size_t(first) * 4, count);
        return;
    }
    for (int k = 0, x = first; k < count; ++k, x += step) {
        if (s.bytesPerPixel == 8)
            convert16(in + size_t(x) * 8, out + size_t(x) * 4, 1);
        else
            convert8(in + size_t(x) * 4, out + size_t(x) * 4, 1);
    }
}

// Sets libpng up to hand over every row as RGBA (8 or 16 bits a sample). Under the caller's setjmp.
// False, with s.refusal, when that cannot be done.
bool prepareRows(DecodeState& s) {
    const int colorType = png_get_color_type(s.png, s.info);
    png_set_expand(s.png);  // palette to RGB, grey below 8 bits to 8 bits, tRNS to an alpha channel
    png_set_gray_to_rgb(s.png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(s.png, s.info, PNG_INFO_tRNS))
        png_set_add_alpha(s.png, 0xFFFF, PNG_FILLER_AFTER);
    if (s.header.interlaced) (void)png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);
    s.bytesPerPixel = png_get_bit_depth(s.png, s.info) == 16 ? 8 : 4;
    const size_t rowBytes = size_t(s.header.width) * size_t(s.bytesPerPixel);
    if (png_get_channels(s.png, s.info) != 4 || png_get_rowbytes(s.png, s.info) != rowBytes) {
        s.refusal = QStringLiteral("unsupported PNG pixel layout");
        return false;
    }
    s.libpngRow.reset(new (std::nothrow) uint8_t[rowBytes]);
    s.row.reset(new (std::nothrow) uint8_t[size_t(s.header.width) * 4]);
    if (!s.libpngRow || !s.row) {
        s.refusal = QStringLiteral("out of memory");
        return false;
    }
    std::memset(s.libpngRow.get(), 0, rowBytes);
    return true;
}

// Hands a finished row of RGBA8888 premultiplied to the result.
void deliver(DecodeState& s, int y, const uint8_t* row) {
    if (s.shrinker)
        s.shrinker->addRow(row);
    else
        std::memcpy(s.out.scanLine(y), row, size_t(s.header.width) * 4);
}

// The rows of a picture stored one after the other.
void readSequential(DecodeState& s) {
    const int w = s.header.width;
    for (int y = 0; y < s.header.height; ++y) {
        png_read_row(s.png, s.libpngRow.get(), nullptr);
        convertPixels(s, s.libpngRow.get(), s.row.get(), 0, 1, w);
        deliver(s, y, s.row.get());
    }
}

// The seven passes of an interlaced picture: libpng places each pass's pixels at their positions
// in the full-width row it is given; those pixels are converted into the whole picture.
void readInterlaced(DecodeState& s) {
    const int w = s.header.width, h = s.header.height;
    for (int pass = 0; pass < 7; ++pass) {
        const int columns = int(PNG_PASS_COLS(png_uint_32(w), pass));
        for (int y = 0; y < h; ++y) {
            png_read_row(s.png, s.libpngRow.get(), nullptr);
            if (columns == 0 || !PNG_ROW_IN_INTERLACE_PASS(png_uint_32(y), pass)) continue;
            convertPixels(s, s.libpngRow.get(), s.whole.scanLine(y), int(PNG_PASS_START_COL(pass)),
                          int(PNG_PASS_COL_OFFSET(pass)), columns);
        }
    }
    if (s.shrinker)
        for (int y = 0; y < h; ++y) s.shrinker->addRow(s.whole.constScanLine(y));
}

}  // namespace

bool isPng(const QByteArray& b) {
    return b.size() >= 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(b.constData()), 0, 8) == 0;
}

Result<Header> readHeader(const PictureSource& source) {
    auto s = std::make_unique<DecodeState>();
    if (!create(*s, source)) return Status::error(QStringLiteral("cannot start the PNG decoder"));
    if (setjmp(png_jmpbuf(s->png))) return failure(*s);
    if (!readInfo(*s)) return Status::error(s->refusal);
    return s->header;
}

Result<Bitmap> decode(const PictureSource& source, int width, int height) {
    auto s = std::make_unique<DecodeState>();
    if (!create(*s, source)) return Status::error(QStringLiteral("cannot start the PNG decoder"));
    if (setjmp(png_jmpbuf(s->png))) {
        s->out = Bitmap();
        s->whole = Bitmap();
        s->shrinker.reset();
        return failure(*s);
    }
    if (!readInfo(*s) || !prepareRows(*s)) return Status::error(s->refusal);

    const int w = s->header.width, h = s->header.height;
    const int outW = width > 0 && width < w ? width : w;
    const int outH = height > 0 && height < h ? height : h;
    if (outW != w || outH != h) {
        s->shrinker = std::make_unique<ImageScaler::RowShrinker>(w, h, outW, outH);
        if (!s->shrinker->isValid())
            return Status::error(QStringLiteral("out of memory for %1x%2 pixels").arg(outW).arg(outH));
    }
    // The whole picture: the result at full size, or an interlaced picture being gathered.
    if (!s->shrinker || s->header.interlaced) {
        Bitmap& whole = s->header.interlaced ? s->whole : s->out;
        whole = Bitmap::uninitialized(w, h);
        if (whole.isNull())
            return Status::error(QStringLiteral("out of memory for %1x%2 pixels").arg(w).arg(h));
    }
    if (s->header.interlaced) {
        readInterlaced(*s);
        if (!s->shrinker) s->out = std::move(s->whole);
    } else {
        readSequential(*s);
    }
    if (s->shrinker) return s->shrinker->result();
    return std::move(s->out);
}

}  // namespace PngCodec
