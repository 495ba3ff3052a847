// The album pictures of plumeo-cli process are pinned: for a fixed seed and settings each input gives
// exactly the pixels it gave when this table was written. Changes to how the pipeline runs (threads,
// bands, buffers, codecs) must leave every one of them unchanged.
//
// The inputs are made here, from a fixed pattern, and their bytes are pinned too: a change of input
// shows as such, not as a change of output. Each case names the path through the pipeline it covers.
// The square crops half a pixel off centre are also held to an interpolating reference of the
// test's own (below).
#include "Fixtures.h"
#include "TestSupport.h"
#include "imaging/ImageHelper.h"
#include "platform/JpegCodec.h"
#include "platform/PictureSource.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <functional>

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

struct Input {
    const char* name;
    std::function<QByteArray()> make;
    const char* sha;
};

std::vector<Input> inputs() {
    return {
        {"cam12.jpg", [] { return jpegOf(texturedPicture(4032, 3024), exifSegment(6), 90); },
         "c9bc8008aa019ac7"},
        {"cam24.jpg", [] { return jpegOf(texturedPicture(6000, 4000), {}, 90); }, "d3b67cbab721c86f"},
        {"small3.jpg", [] { return jpegOf(texturedPicture(640, 480), exifSegment(3)); }, "f13b2bb61c3f4cd9"},
        {"small5.jpg", [] { return jpegOf(texturedPicture(480, 640), exifSegment(5)); }, "3053d0c236e2a3b2"},
        {"odd8.jpg", [] { return jpegOf(texturedPicture(333, 500), exifSegment(8)); }, "47d47e63def0975f"},
        {"tiny7.jpg", [] { return jpegOf(texturedPicture(3, 2), exifSegment(7)); }, "d1aa414397ed7b38"},
        {"alpha.png", [] { return pngOf(texturedPicture(900, 700).convertToFormat(QImage::Format_ARGB32)); },
         "197b609a7a601604"},
        {"grey.png",
         [] { return pngOf(texturedPicture(500, 333).convertToFormat(QImage::Format_Grayscale8)); },
         "cda55dc99b618b09"},
    };
}

// Writes the inputs named (all when none is) into `dir`, each checked against its pinned digest.
void writeInputs(const QTemporaryDir& dir, const QStringList& names = {}) {
    for (const Input& input : inputs()) {
        if (!names.isEmpty() && !names.contains(QLatin1String(input.name))) continue;
        const QByteArray bytes = input.make();
        QFile f(dir.filePath(QString::fromLatin1(input.name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        EXPECT_EQ(sha1(bytes).toStdString(), input.sha) << "input " << input.name << " changed";
    }
}

// plumeo-cli process of `input` into `album`, one job, with a HOME of its own; the picture saved.
QString processed(const QTemporaryDir& home, const QString& album, const QStringList& options,
                  const QString& input) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PLUMEO_CLI),
            QStringList{"process", "-q", "--jobs", "1", "--album", album} << options << input);
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << input.toStdString() << ": " << p.readAllStandardError().toStdString();
    const QStringList saved = QDir(album).entryList(QDir::Files);
    EXPECT_EQ(saved.size(), 1) << input.toStdString();
    return saved.size() == 1 ? QDir(album).filePath(saved.first()) : QString();
}

// Independent of the drawing code: an S x S canvas of `picture` placed at (left, top), which may
// be fractional, sampled at each canvas pixel centre by plain bilinear interpolation in floating
// point (past the outer pixel centres, the edge pixel), rounded to nearest.
QImage bilinearCanvas(const QImage& picture, double left, double top, int S) {
    const QImage in = picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    QImage out(S, S, QImage::Format_RGBA8888_Premultiplied);
    const int w = in.width(), h = in.height();
    auto at = [&](int x, int y, int c) { return double(in.constScanLine(y)[4 * x + c]); };
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            const double fx = std::clamp(x + 0.5 - left - 0.5, 0.0, w - 1.0);
            const double fy = std::clamp(y + 0.5 - top - 0.5, 0.0, h - 1.0);
            const int x0 = int(fx), y0 = int(fy), x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
            const double tx = fx - x0, ty = fy - y0;
            for (int c = 0; c < 4; ++c)
                out.scanLine(y)[4 * x + c] =
                    uchar(std::floor((1 - ty) * ((1 - tx) * at(x0, y0, c) + tx * at(x1, y0, c)) +
                                     ty * ((1 - tx) * at(x0, y1, c) + tx * at(x1, y1, c)) + 0.5));
        }
    return out;
}

}  // namespace

TEST(PinnedPictures, EveryPathGivesTheSamePixelsAsBefore) {
    QTemporaryDir dir, home;
    writeInputs(dir);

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
         "fd673f3a362d2e46"},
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
         "91d31de86543e729"},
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
        const QString saved = processed(home, album, c.options, dir.filePath(QString::fromLatin1(c.input)));
        if (saved.isEmpty()) continue;
        const QString got = sha1(pixelsOf(saved));
        if (got != QLatin1String(c.output))
            changed << QStringLiteral("%1: %2").arg(QLatin1String(c.name), got);
    }
    EXPECT_TRUE(changed.isEmpty()) << changed.join(u'\n').toStdString();
}

// A square crop of a picture whose sides differ by an odd number of pixels lies half a pixel off the
// canvas's grid, and is drawn interpolated. Its album picture is that of the test's own canvas, a
// bilinear resampling of the upright picture at the unrounded place, given as a picture that needs
// no crop. (Without the vignette: its mask is stretched over the whole picture, not over the crop.)
TEST(PinnedPictures, HalfPixelCropsMatchAnInterpolatingReference) {
    QTemporaryDir dir, home;
    writeInputs(dir, {QStringLiteral("cam24.jpg"), QStringLiteral("odd8.jpg")});
    const struct {
        const char* input;
        const char* seed;
        const char* effect;
    } cases[] = {{"cam24.jpg", "7", "hcbw"}, {"odd8.jpg", "13", "rbw"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const QString input = dir.filePath(QString::fromLatin1(c.input));
        const QStringList look{"--seed", c.seed, "--effect", c.effect, "--no-vignette"};
        const QString cropped = processed(home, dir.filePath(QStringLiteral("cropped-%1").arg(c.input)),
                                          look + QStringList{"--square"}, input);

        const Result<Image> upright =
            ImageHelper::scaleAndRotateImage(Image::fromFile(input).valueOr(Image()), 801);
        ASSERT_TRUE(upright) << upright.error().toStdString();
        const QImage picture = qimagePixels(*upright)->copy();
        const int W = picture.width(), H = picture.height(), S = std::min(W, H);
        ASSERT_TRUE((W - S) % 2 == 1 || (H - S) % 2 == 1) << "not a half-pixel crop";
        const QString reference = dir.filePath(QStringLiteral("reference-%1.png").arg(c.input));
        ASSERT_TRUE(bilinearCanvas(picture, (W - S) * -0.5, (H - S) * -0.5, S).save(reference, "PNG"));
        const QString made = processed(home, dir.filePath(QStringLiteral("reference-%1").arg(c.input)),
                                       look + QStringList{"--no-square"}, reference);

        const QByteArray a = pixelsOf(cropped), b = pixelsOf(made);
        ASSERT_EQ(a.size(), qsizetype(S) * S * 4);
        ASSERT_EQ(b.size(), a.size());
        int worst = 0;
        for (qsizetype i = 0; i < a.size(); ++i)
            worst = std::max(worst, std::abs(int(uchar(a[i])) - int(uchar(b[i]))));
        EXPECT_LE(worst, 1);
    }
}
