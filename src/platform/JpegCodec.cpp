#include "platform/JpegCodec.h"

#include "platform/ExifMetadata.h"

#include <QFile>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jerror.h>
#include <jpeglib.h>
#include <turbojpeg.h>

namespace JpegCodec {
namespace {

// Everything a decode touches across a longjmp lives here, in memory, never in a register.
struct DecodeState {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX]{};
    FILE* file = nullptr;
    QImage image;
    std::unique_ptr<uint8_t[]> cmykRow;
};

void onError(j_common_ptr cinfo) {
    auto* state = static_cast<DecodeState*>(cinfo->client_data);
    (*cinfo->err->format_message)(cinfo, state->message);
    std::longjmp(state->jump, 1);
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
        auto* state = static_cast<DecodeState*>(cinfo->client_data);
        std::snprintf(state->message, sizeof state->message, "too many scans (more than %d)", kMaxScans);
        std::longjmp(state->jump, 1);
    }
}

// Sets up `s` to read `source`. Returns false (with *error) when the file cannot be opened.
bool begin(DecodeState& s, const Source& source, QString* error) {
    s.cinfo.err = jpeg_std_error(&s.err);
    s.err.error_exit = onError;
    s.err.emit_message = onMessage;
    s.cinfo.client_data = &s;
    jpeg_create_decompress(&s.cinfo);
    s.progress.progress_monitor = onProgress;
    s.cinfo.progress = &s.progress;
    s.cinfo.mem->max_memory_to_use = 768L * 1024 * 1024;
    if (!source.path.isEmpty()) {
        s.file = std::fopen(QFile::encodeName(source.path).constData(), "rb");
        if (!s.file) {
            if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        // libjpeg asks for 4 KiB at a time; let stdio fetch larger pieces (a few reads, not a thousand).
        std::setvbuf(s.file, nullptr, _IOFBF, 256 * 1024);
        jpeg_stdio_src(&s.cinfo, s.file);
    } else {
        jpeg_mem_src(&s.cinfo, reinterpret_cast<const unsigned char*>(source.bytes.constData()),
                     static_cast<unsigned long>(source.bytes.size()));
    }
    return true;
}

void end(DecodeState& s) {
    jpeg_destroy_decompress(&s.cinfo);
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
}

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

bool readHeader(const Source& source, Header* header, QString* error) {
    auto s = std::make_unique<DecodeState>();
    if (setjmp(s->jump)) {
        if (error) *error = QString::fromLatin1(s->message);
        end(*s);
        return false;
    }
    if (!begin(*s, source, error)) {
        end(*s);
        return false;
    }
    jpeg_save_markers(&s->cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&s->cinfo, TRUE);
    if (!headerIsAcceptable(s->cinfo, s->message)) std::longjmp(s->jump, 1);
    header->width = int(s->cinfo.image_width);
    header->height = int(s->cinfo.image_height);
    header->exifOrientation = exifOrientationOf(&s->cinfo);
    end(*s);
    return true;
}

QImage decode(const Source& source, int minWidth, int minHeight, QString* error) {
    auto s = std::make_unique<DecodeState>();
    if (setjmp(s->jump)) {
        if (error) *error = QString::fromLatin1(s->message);
        s->image = QImage();
        end(*s);
        return {};
    }
    if (!begin(*s, source, error)) {
        end(*s);
        return {};
    }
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
    s->image = QImage(int(c.output_width), int(c.output_height), QImage::Format_RGBA8888_Premultiplied);
    if (s->image.isNull()) {
        std::snprintf(s->message, sizeof s->message, "out of memory for %ux%u pixels", c.output_width,
                      c.output_height);
        std::longjmp(s->jump, 1);
    }
    if (cmyk) s->cmykRow.reset(new uint8_t[size_t(c.output_width) * 4]);
    const bool adobeInverted = c.saw_Adobe_marker;
    while (c.output_scanline < c.output_height) {
        uint8_t* out = s->image.scanLine(int(c.output_scanline));
        JSAMPROW row = cmyk ? s->cmykRow.get() : out;
        if (jpeg_read_scanlines(&c, &row, 1) != 1) {
            std::snprintf(s->message, sizeof s->message, "decoding stopped early");
            std::longjmp(s->jump, 1);
        }
        if (cmyk) {
            for (unsigned x = 0; x < c.output_width; ++x) {
                unsigned cc = row[4 * x], m = row[4 * x + 1], y = row[4 * x + 2], k = row[4 * x + 3];
                if (!adobeInverted) cc = 255 - cc, m = 255 - m, y = 255 - y, k = 255 - k;
                out[4 * x] = uint8_t(cc * k / 255);
                out[4 * x + 1] = uint8_t(m * k / 255);
                out[4 * x + 2] = uint8_t(y * k / 255);
                out[4 * x + 3] = 255;
            }
        }
    }
    jpeg_finish_decompress(&c);
    QImage image = std::move(s->image);
    end(*s);
    return image;
}

QByteArray encode(const QImage& input, int quality, const QByteArray& app1, QString* error) {
    const QImage image = input.format() == QImage::Format_RGBA8888_Premultiplied ||
                                 input.format() == QImage::Format_RGBA8888 ||
                                 input.format() == QImage::Format_RGBX8888
                             ? input
                             : input.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) {
        if (error) *error = QStringLiteral("no picture to encode");
        return {};
    }
    tjhandle handle = tjInitCompress();
    if (!handle) {
        if (error) *error = QStringLiteral("cannot start the JPEG encoder");
        return {};
    }
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int rc =
        tjCompress2(handle, image.constBits(), image.width(), int(image.bytesPerLine()), image.height(),
                    TJPF_RGBA, &out, &size, TJSAMP_420, qBound(1, quality, 100), 0);
    QByteArray result;
    if (rc != 0 || !out || size < 2) {
        if (error) *error = QString::fromLatin1(tjGetErrorStr2(handle));
    } else {
        result.reserve(qsizetype(size + app1.size()));
        // SOI, the encoder's JFIF APP0 when it wrote one, then our APP1, then the rest.
        const auto* bytes = reinterpret_cast<const char*>(out);
        qsizetype at = 2;
        if (size > 6 && out[2] == 0xFF && out[3] == 0xE0)
            at = qMin(qsizetype(size), 4 + (out[4] << 8 | out[5]));
        result.append(bytes, at);
        result.append(app1);
        result.append(bytes + at, qsizetype(size) - at);
    }
    tjFree(out);
    tjDestroy(handle);
    return result;
}

}  // namespace JpegCodec
