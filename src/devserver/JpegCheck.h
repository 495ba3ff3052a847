// JpegCheck: whether a file is a complete, readable JPEG within the service's limits, by reading it
// through libjpeg-turbo from start to end (at 1/8 scale, so the pixels cost little).
//
// Refused: anything libjpeg cannot read; a frame above kMaxPixels (before any memory is taken); a
// progressive file with more than kMaxScans scans; a file whose data ends early or is broken
// (libjpeg's warnings about missing data would otherwise have it fill the picture grey); a file that
// would need more than kMaxDecoderMemory of decoder memory (progressive and multi-scan files keep the
// whole picture's coefficients).
//
// Outcome: the picture's size; or refused (not an acceptable JPEG); or an I/O error (the file could
// not be opened).
//
// Thread: any; no shared state. A check of a hostile file ends after at most kMaxScans scans.
#pragma once

#include "devserver/Status.h"

#include <QByteArray>
#include <QString>

class JpegCheck {
public:
    static constexpr qint64 kMaxPixels = 120'000'000;  // a 48 MP camera photo still passes
    static constexpr int kMaxScans = 100;              // a normal progressive file has about ten
    static constexpr long kMaxDecoderMemory = 256L * 1024 * 1024;

    struct Picture {
        int width = 0;
        int height = 0;
    };

    // Checks the file at `path`.
    static devserver::Result<Picture> checkFile(const QString& path);
    // The same for bytes in memory.
    static devserver::Result<Picture> checkBytes(const QByteArray& bytes);
};
