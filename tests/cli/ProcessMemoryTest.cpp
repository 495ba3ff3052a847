// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Plumeo developers
//
// plumeo-cli process when the memory for pictures runs out. The command runs in a child forked from
// this test, in which pixel buffers are refused after a given number: a memory limit (RLIMIT_AS)
// would not do under AddressSanitizer, which reserves terabytes of address space at start.
#include "../platform/ForkedChildren.h"
#include "Fixtures.h"
#include "TestSupport.h"
#include "cli/ProcessCommand.h"
#include "platform/JpegCodec.h"
#include "platform/PictureSource.h"
#include "platform/PixelBuffer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

namespace {
// The pixels of the one picture in `album` (empty when there is not exactly one).
QByteArray albumPixels(const QString& album) {
    const QStringList files = QDir(album).entryList(QDir::Files);
    if (files.size() != 1) return {};
    Result<PictureSource> source = PictureSource::open(QDir(album).filePath(files.first()));
    if (!source) return {};
    const Result<Bitmap> image = JpegCodec::decode(*source, 0, 0);
    if (!image) return {};
    return QByteArray(reinterpret_cast<const char*>(image->constBits()),
                      qsizetype(image->bytesPerLine()) * image->height());
}
}  // namespace

// Whichever picture buffer of the run cannot be had (the decoded photo, its quarter turn, the canvas,
// the half-pixel moves of the square crop), the run ends with one line on standard error, exit
// status 1 and nothing in the album. Refused the first buffer, then the second, and so on, it gets
// through at last, with the picture it makes when nothing is short.
TEST(ProcessMemory, ARunOutOfPictureMemoryExitsOneAndSavesNothing) {
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("turned.jpg"));
    {
        QFile f(photo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Stored 121 x 90, upright 90 x 121: a square crop 15.5 pixels down.
        f.write(jpegOf(gradientPicture(121, 90), exifSegment(6)));
    }
    const QString settings = dir.filePath(QStringLiteral("settings.plist"));
    // plumeo-cli process in a child, pixel buffer number n refused (negative: none).
    auto process = [&](int n, const QString& album, const QString& errors) {
        return runInChildren(1, [&](int) {
            const int fd = ::open(QFile::encodeName(errors).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) return 99;
            PixelBuffer::failAllocationForTest(n);
            return runProcessCommand({"--quiet", "--defaults", settings, "--album", album, "--seed", "1",
                                      "--square", "--no-vignette", photo});
        })[0];
    };
    const QString unlimited = dir.filePath(QStringLiteral("album"));
    ASSERT_EQ(process(-1, unlimited, dir.filePath(QStringLiteral("errors"))), 0);
    const QByteArray whole = albumPixels(unlimited);
    ASSERT_FALSE(whole.isEmpty());

    int failures = 0;
    bool saved = false;
    for (int n = 0; n < 30 && !saved; ++n) {
        SCOPED_TRACE(n);
        const QString album = dir.filePath(QStringLiteral("album-%1").arg(n));
        const QString errors = dir.filePath(QStringLiteral("errors-%1").arg(n));
        const int status = process(n, album, errors);

        QFile errorFile(errors);
        ASSERT_TRUE(errorFile.open(QIODevice::ReadOnly));
        const QString said = QString::fromUtf8(errorFile.readAll());
        if (status == 0) {
            EXPECT_EQ(albumPixels(album), whole);
            EXPECT_EQ(said, QString());
            saved = true;
            continue;
        }
        ++failures;
        EXPECT_EQ(status, 1);
        EXPECT_EQ(QDir(album).entryList(QDir::Files), QStringList());
        EXPECT_EQ(said.count(u'\n'), 1) << said.toStdString();
        EXPECT_TRUE(said.startsWith(QStringLiteral("plumeo-cli: ") + photo + QStringLiteral(": ")) &&
                    said.contains(QStringLiteral("out of memory")))
            << said.toStdString();
    }
    EXPECT_TRUE(saved);
    EXPECT_GE(failures, 5);
}
