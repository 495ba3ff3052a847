#include "platform/JpegCodec.h"

#include "platform/Concurrency.h"
#include "platform/ExifMetadata.h"
#include "platform/ImageScaler.h"
#include "platform/Worker.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include <jerror.h>
#include <jpeglib.h>
#include <turbojpeg.h>

namespace JpegCodec {
namespace {

// A file is read in pieces of this size (libjpeg's own file reader asks for 4 KiB at a time).
constexpr qint64 kReadPiece = 256 * 1024;

// Decoded rows on their way to a RowShrinker, in bands. With a helper (when Concurrency allows one
// and its thread can be started) each band is shrunk on a Worker, so that one core shrinks while the
// other decodes (entropy decoding is most of the time, and it is serial); without, publish() shrinks
// each band at once. The rows reach the shrinker in order either way (the Worker runs its tasks in
// order), so the result is the same.
// The decoding thread calls nextBand(), fills it and publish()es it, and finish()es at the end; the
// destructor drops the bands not yet shrunk (a failed decode) and waits for the one being shrunk.
class BandPipe {
public:
    static constexpr int kBands = 4;
    static constexpr int kBandRows = 16;

    BandPipe(ImageScaler::RowShrinker& shrinker, size_t rowBytes) : shrinker_(shrinker), rowBytes_(rowBytes) {
        if (Concurrency::helpersAllowed()) helper_.emplace("plumeo-shrink");
        for (auto& band : bands_) {
            band.reset(new (std::nothrow) uint8_t[rowBytes * kBandRows]);
            if (!band) return;
            if (!helper_) break;  // one band is all it takes
        }
        valid_ = true;
    }
    BandPipe(const BandPipe&) = delete;
    BandPipe& operator=(const BandPipe&) = delete;

    // False when the memory for the bands cannot be had.
    bool isValid() const { return valid_; }

    // A band of kBandRows rows to fill; waits while every band is still being shrunk. (With
    // kBands - 1 shrinks pending, the band published kBands ago has been shrunk.)
    uint8_t* nextBand() {
        if (!helper_) return bands_[0].get();
        helper_->waitUntilPendingAtMost(kBands - 1);
        return bands_[published_ % kBands].get();
    }
    void publish(int rows) {
        uint8_t* band = bands_[helper_ ? published_ % kBands : 0].get();
        ++published_;
        const auto shrink = [this, band, rows] {
            for (int i = 0; i < rows; ++i) shrinker_.addRow(band + rowBytes_ * size_t(i));
        };
        if (helper_ && helper_->post([shrink](const Worker::Context&) { shrink(); })) return;
        // Without a thread to spare, this one shrinks: this band (once the helper, if any, is done with
        // those before it) and every one after it.
        if (helper_) helper_->waitForIdle();
        helper_.reset();
        shrink();
    }
    // Waits until every published row has been shrunk.
    void finish() {
        if (helper_) helper_->waitForIdle();
    }

private:
    ImageScaler::RowShrinker& shrinker_;
    const size_t rowBytes_;
    std::unique_ptr<uint8_t[]> bands_[kBands];
    uint64_t published_ = 0;
    bool valid_ = false;
    std::optional<Worker> helper_;  // last: it goes first, before the bands its tasks read
};

// Everything a decode touches across a longjmp lives here, in memory, never in a register.
struct DecodeState {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    jpeg_progress_mgr progress{};
    jpeg_source_mgr src{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX]{};
    const PictureSource* source = nullptr;
    qint64 offset = 0;  // of the next piece to read
    std::unique_ptr<JOCTET[]> piece;
    JOCTET endOfImage[2] = {0xFF, JPEG_EOI};
    JSAMPARRAY (*allocSampleRows)(j_common_ptr, int, JDIMENSION, JDIMENSION) = nullptr;
    Bitmap image;
    std::unique_ptr<ImageScaler::RowShrinker> shrinker;
    std::unique_ptr<BandPipe> pipe;  // to the shrinker
};

DecodeState& stateOf(j_common_ptr cinfo) { return *static_cast<DecodeState*>(cinfo->client_data); }

void onError(j_common_ptr cinfo) {
    DecodeState& state = stateOf(cinfo);
    (*cinfo->err->format_message)(cinfo, state.message);
    std::longjmp(state.jump, 1);
}

void onMessage(j_common_ptr cinfo, int level) {
    if (level != -1) return;  // trace messages
    // A warning about missing or broken data means libjpeg is about to invent pixels: refuse.
    const int code = cinfo->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC ||
        code == JWRN_NOT_SEQUENTIAL || code == JWRN_BOGUS_PROGRESSION)
        onError(cinfo);
}

void onProgress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) {
        DecodeState& state = stateOf(cinfo);
        std::snprintf(state.message, sizeof state.message, "too many scans (more than %d)", kMaxScans);
        std::longjmp(state.jump, 1);
    }
}

// The source manager over a PictureSource: bytes in memory are handed over whole, a file is read
// by position in large pieces. Past the end it warns (an error, see onMessage) and ends the image.
void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo) {
    DecodeState& s = stateOf(reinterpret_cast<j_common_ptr>(cinfo));
    if (!s.source->isFile()) {
        const QByteArray& bytes = s.source->bytes();
        if (s.offset == 0 && !bytes.isEmpty()) {
            s.src.next_input_byte = reinterpret_cast<const JOCTET*>(bytes.constData());
            s.src.bytes_in_buffer = size_t(bytes.size());
            s.offset = bytes.size();
            return TRUE;
        }
    } else {
        if (!s.piece) s.piece.reset(new (std::nothrow) JOCTET[kReadPiece]);
        if (!s.piece) {
            std::snprintf(s.message, sizeof s.message, "out of memory");
            std::longjmp(s.jump, 1);
        }
        const qint64 n = s.source->read(s.offset, s.piece.get(), kReadPiece);
        if (n < 0) {
            std::snprintf(s.message, sizeof s.message, "cannot read the file: %s", std::strerror(errno));
            std::longjmp(s.jump, 1);
        }
        if (n > 0) {
            s.offset += n;
            s.src.next_input_byte = s.piece.get();
            s.src.bytes_in_buffer = size_t(n);
            return TRUE;
        }
    }
    WARNMS(cinfo, JWRN_JPEG_EOF);
    s.src.next_input_byte = s.endOfImage;
    s.src.bytes_in_buffer = 2;
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    while (size_t(count) > src->bytes_in_buffer) {
        count -= long(src->bytes_in_buffer);
        (void)fillInput(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= size_t(count);
}

// libjpeg's sample rows are padded beyond the picture's width, and its SIMD colour conversion and
// upsampling read and compute whole vectors, padding included. Those lanes never reach a pixel we
// keep, but left uninitialised they make every pixel of a narrow picture (a 1×1 photo decoded at
// 1/8 scale) look undefined to memory checkers, and that taint follows the pixels through blending,
// the colour pass and the encoder. The rows are zeroed when they are made, padding included; they
// are a few rows per component, so this costs nothing measurable.
JSAMPARRAY zeroedSampleRows(j_common_ptr cinfo, int pool, JDIMENSION samplesPerRow, JDIMENSION rows) {
    DecodeState& s = stateOf(cinfo);
    if (rows == 0) return s.allocSampleRows(cinfo, pool, samplesPerRow, rows);
    // One row more than asked for: the distance between two rows is the padded row length, and
    // the padding of the last row asked for lies before the extra row.
    JSAMPARRAY array = s.allocSampleRows(cinfo, pool, samplesPerRow, rows + 1);
    const ptrdiff_t stride = array[1] - array[0];
    const size_t length = stride >= ptrdiff_t(samplesPerRow) && stride <= ptrdiff_t(samplesPerRow) + 1024
                              ? size_t(stride)
                              : size_t(samplesPerRow);
    for (JDIMENSION r = 0; r < rows; ++r) std::memset(array[r], 0, length * sizeof(JSAMPLE));
    return array;
}

// Sets up `s` to read `source`.
void begin(DecodeState& s, const PictureSource& source) {
    s.cinfo.err = jpeg_std_error(&s.err);
    s.err.error_exit = onError;
    s.err.emit_message = onMessage;
    s.cinfo.client_data = &s;
    jpeg_create_decompress(&s.cinfo);
    s.progress.progress_monitor = onProgress;
    s.cinfo.progress = &s.progress;
    s.cinfo.mem->max_memory_to_use = 768L * 1024 * 1024;
    s.allocSampleRows = s.cinfo.mem->alloc_sarray;
    s.cinfo.mem->alloc_sarray = zeroedSampleRows;
    s.source = &source;
    s.src.init_source = initSource;
    s.src.fill_input_buffer = fillInput;
    s.src.skip_input_data = skipInput;
    s.src.resync_to_restart = jpeg_resync_to_restart;
    s.src.term_source = termSource;
    s.cinfo.src = &s.src;
}

void end(DecodeState& s) { jpeg_destroy_decompress(&s.cinfo); }

int exifOrientationOf(j_decompress_ptr cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1 || m->data_length < 6 || std::memcmp(m->data, "Exif\0\0", 6) != 0)
            continue;
        return ExifMetadata::orientation(
            QByteArray::fromRawData(reinterpret_cast<const char*>(m->data), qsizetype(m->data_length)));
    }
    return 0;
}

bool headerIsAcceptable(const jpeg_decompress_struct& c, char* message) {
    if (qint64(c.image_width) * qint64(c.image_height) > kMaxPixels) {
        std::snprintf(message, JMSG_LENGTH_MAX, "picture too large (%ux%u pixels)", c.image_width,
                      c.image_height);
        return false;
    }
    return true;
}

}  // namespace

bool isJpeg(const QByteArray& b) {
    // Start-of-image is all it takes: anything that begins like a JPEG is read by libjpeg, never by
    // a lenient decoder that fills what is missing.
    return b.size() >= 2 && uchar(b[0]) == 0xFF && uchar(b[1]) == 0xD8;
}

Result<Header> readHeader(const PictureSource& source) {
    auto s = std::make_unique<DecodeState>();
    if (setjmp(s->jump)) {
        end(*s);
        return Status::error(QString::fromLatin1(s->message));
    }
    begin(*s, source);
    jpeg_save_markers(&s->cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&s->cinfo, TRUE);
    if (!headerIsAcceptable(s->cinfo, s->message)) std::longjmp(s->jump, 1);
    Header header;
    header.width = int(s->cinfo.image_width);
    header.height = int(s->cinfo.image_height);
    header.exifOrientation = exifOrientationOf(&s->cinfo);
    end(*s);
    return header;
}

namespace {

// Decodes `source` at the smallest DCT scale covering minWidth × minHeight (0: full size). With
// shrinkTo, the rows go through a RowShrinker to exactly that size; otherwise they are the result.
Result<Bitmap> decodeRows(const PictureSource& source, int minWidth, int minHeight, QSize shrinkTo) {
    auto s = std::make_unique<DecodeState>();
    if (setjmp(s->jump)) {
        s->pipe.reset();  // stops its thread before the shrinker goes
        s->image = Bitmap();
        s->shrinker.reset();
        end(*s);
        return Status::error(QString::fromLatin1(s->message));
    }
    begin(*s, source);
    jpeg_decompress_struct& c = s->cinfo;
    jpeg_read_header(&c, TRUE);
    if (!headerIsAcceptable(c, s->message)) std::longjmp(s->jump, 1);

    const bool cmyk = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
    c.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    c.scale_denom = 8;
    c.scale_num = 8;
    if (minWidth > 0 && minHeight > 0) {
        for (unsigned n = 1; n <= 8; ++n) {
            c.scale_num = n;
            jpeg_calc_output_dimensions(&c);
            if (int(c.output_width) >= minWidth && int(c.output_height) >= minHeight) break;
        }
    }
    jpeg_start_decompress(&c);
    const int width = int(c.output_width), height = int(c.output_height);
    const size_t rowBytes = size_t(width) * 4;
    if (!shrinkTo.isEmpty() && shrinkTo != QSize(width, height)) {
        s->shrinker =
            std::make_unique<ImageScaler::RowShrinker>(width, height, shrinkTo.width(), shrinkTo.height());
        if (s->shrinker->isValid()) s->pipe = std::make_unique<BandPipe>(*s->shrinker, rowBytes);
    } else {
        s->image = Bitmap::uninitialized(width, height);
    }
    if (s->shrinker ? !(s->pipe && s->pipe->isValid()) : s->image.isNull()) {
        std::snprintf(s->message, sizeof s->message, "out of memory for %ux%u pixels", c.output_width,
                      c.output_height);
        std::longjmp(s->jump, 1);
    }
    const bool adobeInverted = c.saw_Adobe_marker;
    while (c.output_scanline < c.output_height) {
        // A band of rows: straight into the picture, or into a band for the shrinker.
        const int first = int(c.output_scanline);
        const int count = std::min(BandPipe::kBandRows, height - first);
        uint8_t* out = s->pipe ? s->pipe->nextBand() : s->image.scanLine(first);
        for (int got = 0; got < count;) {
            JSAMPROW row = out + rowBytes * size_t(got);
            JSAMPROW rows[4];
            const int ask = std::min(count - got, 4);
            for (int i = 0; i < ask; ++i) rows[i] = row + rowBytes * size_t(i);
            const JDIMENSION n = jpeg_read_scanlines(&c, rows, JDIMENSION(ask));
            if (n == 0) {
                std::snprintf(s->message, sizeof s->message, "decoding stopped early");
                std::longjmp(s->jump, 1);
            }
            got += int(n);
        }
        if (cmyk) {
            // In place: each CMYK pixel becomes the RGBA pixel at the same bytes.
            for (size_t i = 0; i < size_t(width) * size_t(count); ++i) {
                uint8_t* p = out + 4 * i;
                unsigned cc = p[0], m = p[1], y = p[2], k = p[3];
                if (!adobeInverted) cc = 255 - cc, m = 255 - m, y = 255 - y, k = 255 - k;
                p[0] = uint8_t(cc * k / 255);
                p[1] = uint8_t(m * k / 255);
                p[2] = uint8_t(y * k / 255);
                p[3] = 255;
            }
        }
        if (s->pipe) s->pipe->publish(count);
    }
    if (s->pipe) s->pipe->finish();
    jpeg_finish_decompress(&c);
    Bitmap image = s->shrinker ? s->shrinker->result() : std::move(s->image);
    end(*s);
    return image;
}

}  // namespace

Result<Bitmap> decode(const PictureSource& source, int minWidth, int minHeight) {
    return decodeRows(source, minWidth, minHeight, QSize());
}

Result<Bitmap> decodeShrunk(const PictureSource& source, int width, int height) {
    if (width <= 0 || height <= 0) return Status::error(QStringLiteral("no size to shrink to"));
    return decodeRows(source, width, height, QSize(width, height));
}

Result<QByteArray> encode(const Bitmap& image, int quality, const QByteArray& app1) {
    if (image.isNull()) return Status::error(QStringLiteral("no picture to encode"));
    tjhandle handle = tjInitCompress();
    if (!handle) return Status::error(QStringLiteral("cannot start the JPEG encoder"));
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int rc =
        tjCompress2(handle, image.constBits(), image.width(), int(image.bytesPerLine()), image.height(),
                    TJPF_RGBA, &out, &size, TJSAMP_420, qBound(1, quality, 100), 0);
    Result<QByteArray> result = Status::error(QStringLiteral("no JPEG"));
    if (rc != 0 || !out || size < 2) {
        result = Status::error(QString::fromLatin1(tjGetErrorStr2(handle)));
    } else {
        QByteArray jpeg;
        jpeg.reserve(qsizetype(size + app1.size()));
        // SOI, the encoder's JFIF APP0 when it wrote one, then our APP1, then the rest.
        const auto* bytes = reinterpret_cast<const char*>(out);
        qsizetype at = 2;
        if (size > 6 && out[2] == 0xFF && out[3] == 0xE0)
            at = qMin(qsizetype(size), 4 + (out[4] << 8 | out[5]));
        jpeg.append(bytes, at);
        jpeg.append(app1);
        jpeg.append(bytes + at, qsizetype(size) - at);
        result = std::move(jpeg);
    }
    tjFree(out);
    tjDestroy(handle);
    return result;
}

}  // namespace JpegCodec
