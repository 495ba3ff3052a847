/*
 * Decides whether a JPEG, from a file or from memory, decodes completely within the limits in
 * JpegCheck, and returns its full frame size. check() keeps the decoder, the error manager, the
 * jump buffer, the message and the file in one heap-held CheckState. onError, the selected
 * warnings in onMessage, onProgress and check's own tests all end in fail(), which longjmps back
 * to check(). There the decoder is destroyed, the file is closed and the message is returned as a
 * refusal. checkFile and checkBytes each fill only one of check's two inputs; a non-empty path
 * wins.
 */
#include "devserver/JpegCheck.h"

#include <QFile>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// Everything that must survive libjpeg's longjmp lives here, in memory.
struct CheckState {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX]{};
    FILE* file = nullptr;
    std::unique_ptr<JSAMPLE[]> row;
};

// Jumps back to the setjmp in check(), which returns nonzero there; nothing after this call runs.
[[noreturn]] void fail(CheckState* state) { std::longjmp(state->jump, 1); }

void onError(j_common_ptr cinfo) {
    auto* state = static_cast<CheckState*>(cinfo->client_data);
    (*cinfo->err->format_message)(cinfo, state->message);
    fail(state);
}

void onMessage(j_common_ptr cinfo, int level) {
    if (level != -1) return;  // trace messages
    // libjpeg goes on after these by inventing data: the file is incomplete or broken.
    const int code = cinfo->err->msg_code;
    // Each warning other than these five is dropped without output, and decoding goes on.
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC ||
        code == JWRN_NOT_SEQUENTIAL || code == JWRN_BOGUS_PROGRESSION)
        onError(cinfo);
}

void onProgress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    // libjpeg calls the monitor during decoding, so a file with many scans is cut off at scan
    // kMaxScans + 1.
    if (d->input_scan_number > JpegCheck::kMaxScans) {
        auto* state = static_cast<CheckState*>(cinfo->client_data);
        std::snprintf(state->message, sizeof state->message, "too many scans (more than %d)",
                      JpegCheck::kMaxScans);
        fail(state);
    }
}

// Sets file to null, so that running finish twice closes the file only once.
void finish(CheckState& s) {
    jpeg_destroy_decompress(&s.cinfo);
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
}

using devserver::Result;
using devserver::Status;

Result<JpegCheck::Picture> check(const QString& path, const QByteArray& bytes) {
    auto s = std::make_unique<CheckState>();
    FILE* file = nullptr;
    if (!path.isEmpty()) {
        file = std::fopen(QFile::encodeName(path).constData(), "rb");
        if (!file)
            return Status::ioError(QStringLiteral("cannot open the picture: %1")
                                       .arg(QString::fromLocal8Bit(std::strerror(errno))));
        // A 64 KiB fully buffered stream, for the decoder's many small reads.
        std::setvbuf(file, nullptr, _IOFBF, 64 * 1024);
    }
    s->file = file;
    s->cinfo.err = jpeg_std_error(&s->err);
    s->err.error_exit = onError;
    s->err.emit_message = onMessage;
    s->cinfo.client_data = s.get();
    // Reached again after every fail(), with the message already written into the state.
    if (setjmp(s->jump)) {
        finish(*s);
        return Status::refused(QString::fromLatin1(s->message));
    }
    jpeg_create_decompress(&s->cinfo);
    s->progress.progress_monitor = onProgress;
    s->cinfo.progress = &s->progress;
    // Set after jpeg_create_decompress, which is what creates the memory manager behind cinfo.mem.
    s->cinfo.mem->max_memory_to_use = JpegCheck::kMaxDecoderMemory;
    if (s->file) {
        jpeg_stdio_src(&s->cinfo, s->file);
    } else {
        if (bytes.isEmpty()) {
            std::snprintf(s->message, sizeof s->message, "no picture data");
            fail(s.get());
        }
        jpeg_mem_src(&s->cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()),
                     static_cast<unsigned long>(bytes.size()));
    }

    jpeg_decompress_struct& c = s->cinfo;
    jpeg_read_header(&c, TRUE);
    // The product is taken in 64 bits, because it can pass 32-bit range; a 20000x10000 frame gives
    // 200,000,000, over kMaxPixels, and is refused before jpeg_start_decompress takes the frame's
    // memory.
    if (qint64(c.image_width) * qint64(c.image_height) > JpegCheck::kMaxPixels) {
        std::snprintf(s->message, sizeof s->message, "picture too large (%ux%u pixels)", c.image_width,
                      c.image_height);
        fail(s.get());
    }
    // 1/8 scale, the fast DCT and plain upsampling keep decoding cheap; every scan and block is
    // still read.
    c.scale_num = 1;
    c.scale_denom = 8;
    c.dct_method = JDCT_IFAST;
    c.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&c);
    // One output row; a 4000x3000 RGB frame is 500 wide at 1/8 scale, so 1500 samples.
    s->row.reset(new JSAMPLE[size_t(c.output_width) * size_t(c.output_components)]);
    while (c.output_scanline < c.output_height) {
        JSAMPROW row = s->row.get();
        // A call that returns no line has made no progress, so the file is refused rather than
        // looped on.
        if (jpeg_read_scanlines(&c, &row, 1) != 1) {
            std::snprintf(s->message, sizeof s->message, "decoding stopped early");
            fail(s.get());
        }
    }
    jpeg_finish_decompress(&c);
    // Reports the frame's own size, not the 1/8-scale output size.
    const JpegCheck::Picture picture{int(c.image_width), int(c.image_height)};
    finish(*s);
    return picture;
}

}  // namespace

devserver::Result<JpegCheck::Picture> JpegCheck::checkFile(const QString& path) {
    // Caught here because check() reads an empty path as a request to use the bytes.
    if (path.isEmpty()) return Status::ioError(QStringLiteral("no picture file"));
    return check(path, {});
}

devserver::Result<JpegCheck::Picture> JpegCheck::checkBytes(const QByteArray& bytes) {
    return check({}, bytes);
}
