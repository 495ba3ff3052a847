// The album pictures of plumeo-cli process are pinned: for a fixed seed and settings each input gives
// exactly the pixels it gave when this table was written. Changes to how the pipeline runs (threads,
// bands, buffers, codecs) must leave every one of them unchanged.
//
// The inputs are made here, from a fixed pattern, and their bytes are pinned too: a change of input
// shows as such, not as a change of output. Each case names the path through the pipeline it covers.
#include "Fixtures.h"
#include "TestSupport.h"
#include "platform/JpegCodec.h"
#include "platform/PictureSource.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

// Gradients under a fine deterministic texture, so that every resampling step shows in the result.
QImage texturedPicture(int w, int h) {
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    uint32_t state = 2463534242u;
    for (int y = 0; y < h; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int noise = int(state & 31) - 16;
            row[4 * x] = uchar(std::clamp((x * 255) / std::max(1, w - 1) + noise, 0, 255));
            row[4 * x + 1] = uchar(std::clamp((y * 255) / std::max(1, h - 1) - noise, 0, 255));
            row[4 * x + 2] = uchar(((x / 7 + y / 5) * 29 + noise) & 255);
            row[4 * x + 3] = 255;
        }
    }
    return image;
}

QByteArray pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString sha1(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16));
}

// The decoded pixels of an album picture, rows packed.
QByteArray pixelsOf(const QString& path) {
    Result<PictureSource> source = PictureSource::open(path);
    if (!source) return {};
    const auto image = JpegCodec::decode(*source, 0, 0);
    if (!image) return {};
    return QByteArray(reinterpret_cast<const char*>(image->constBits()),
                      qsizetype(image->width()) * image->height() * 4);
}

struct Case {
    const char* name;  // what it covers
    const char* input;
    QStringList options;
    const char* output;  // SHA-1 (first 16 hex digits) of the album picture's pixels
};

}  // namespace

TEST(PinnedPictures, EveryPathGivesTheSamePixelsAsBefore) {
    QTemporaryDir dir, home;
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    struct Input {
        const char* name;
        QByteArray bytes;
        const char* sha;
    };
    const std::vector<Input> inputs = {
        {"cam12.jpg", jpegOf(texturedPicture(4032, 3024), exifSegment(6), 90), "c9bc8008aa019ac7"},
        {"cam24.jpg", jpegOf(texturedPicture(6000, 4000), {}, 90), "d3b67cbab721c86f"},
        {"small3.jpg", jpegOf(texturedPicture(640, 480), exifSegment(3)), "f13b2bb61c3f4cd9"},
        {"small5.jpg", jpegOf(texturedPicture(480, 640), exifSegment(5)), "3053d0c236e2a3b2"},
        {"odd8.jpg", jpegOf(texturedPicture(333, 500), exifSegment(8)), "47d47e63def0975f"},
        {"tiny7.jpg", jpegOf(texturedPicture(3, 2), exifSegment(7)), "d1aa414397ed7b38"},
        {"alpha.png", pngOf(texturedPicture(900, 700).convertToFormat(QImage::Format_ARGB32)),
         "197b609a7a601604"},
        {"grey.png", pngOf(texturedPicture(500, 333).convertToFormat(QImage::Format_Grayscale8)),
         "cda55dc99b618b09"},
    };
    for (const Input& input : inputs) {
        write(input.name, input.bytes);
        EXPECT_EQ(sha1(input.bytes).toStdString(), input.sha) << "input " << input.name << " changed";
    }

    const std::vector<Case> cases = {
        {"12 MP, quarter turn, reduced DCT scale",
         "cam12.jpg",
         {"--seed", "3", "--effect", "tsepia", "--no-square", "--vignette"},
         "cdd85ba249d8af38"},
        {"12 MP square, whole-pixel crop",
         "cam12.jpg",
         {"--seed", "5", "--effect", "greeny", "--square", "--vignette"},
         "167c00e1b25457e1"},
        {"24 MP",
         "cam24.jpg",
         {"--seed", "3", "--effect", "tsepia", "--no-square", "--vignette"},
         "ee7e24ce481aec9f"},
        {"24 MP square, half-pixel crop",
         "cam24.jpg",
         {"--seed", "7", "--effect", "hcbw", "--square", "--vignette"},
         "681881f09058e0f9"},
        {"half turn, no scaling",
         "small3.jpg",
         {"--seed", "11", "--effect", "vsepia", "--no-square", "--vignette"},
         "3b3fab734798e0db"},
        {"mirrored quarter turn, square",
         "small5.jpg",
         {"--seed", "12", "--effect", "lsat", "--square", "--no-vignette"},
         "3dc9582ecbfc8e4a"},
        {"odd size, square, half-pixel crop",
         "odd8.jpg",
         {"--seed", "13", "--effect", "rbw", "--square", "--vignette"},
         "a6256e39f7fc1092"},
        {"tiny, mirrored quarter turn",
         "tiny7.jpg",
         {"--seed", "14", "--effect", "vyellow", "--no-square", "--vignette"},
         "dd97d39dc4b7dd2e"},
        {"PNG with alpha, shrunk by rows",
         "alpha.png",
         {"--seed", "15", "--effect", "hsat", "--no-square", "--vignette"},
         "f1375662f15e9f2a"},
        {"grey PNG, no effect",
         "grey.png",
         {"--seed", "16", "--effect", "none", "--no-square", "--no-vignette"},
         "ce9ff063c9c90fa3"},
    };
    QStringList changed;
    for (const Case& c : cases) {
        const QString album = dir.filePath(QStringLiteral("album-%1").arg(&c - cases.data()));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(PLUMEO_CLI), QStringList{"process", "-q", "--jobs", "1", "--album", album}
                                                << c.options << dir.filePath(QString::fromLatin1(c.input)));
        ASSERT_TRUE(p.waitForFinished(120000));
        ASSERT_EQ(p.exitCode(), 0) << c.name << ": " << p.readAllStandardError().toStdString();
        const QStringList saved = QDir(album).entryList(QDir::Files);
        ASSERT_EQ(saved.size(), 1) << c.name;
        const QString got = sha1(pixelsOf(QDir(album).filePath(saved.first())));
        if (got != QLatin1String(c.output))
            changed << QStringLiteral("%1: %2").arg(QLatin1String(c.name), got);
    }
    EXPECT_TRUE(changed.isEmpty()) << changed.join(u'\n').toStdString();
}
