// A deterministic stand-in for a fuzzer, run by the tests: feeds each target its seed inputs and a
// few thousand mutations of them (bit flips, byte runs, cuts, splices), all from a fixed seed.
// Arguments: ITERATIONS (default 3000). Exits non-zero only by crashing or a sanitizer report.
#include "FuzzTargets.h"
#include "PngFixtures.h"

#include "platform/ExifMetadata.h"
#include "platform/JpegCodec.h"
#include "platform/widgets/QImageBridge.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <cstdio>
#include <vector>

namespace {

// Serialises the image with Qt's writer for the named format into an in-memory buffer, so seeds
// never touch the disk.
QByteArray encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Five seeds drawn from one 48 × 32 gradient: a JPEG carrying an EXIF APP1 segment, a greyscale
// JPEG without one, an 8-bit and a 16-bit-per-channel PNG, and a BMP. The EXIF JPEG must stay
// first, because the EXIF seed below is cut from seeds[0].
std::vector<QByteArray> seedPictures() {
    QImage picture(48, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) picture.setPixel(x, y, qRgb(x * 5, y * 7, (x ^ y) * 9));
    const QByteArray exif =
        ExifMetadata::app1Segment({QDateTime::currentDateTime(), QStringLiteral("Plumeo"), {}});
    // valueOr({}) turns a failed encode into an empty seed instead of stopping the run.
    return {JpegCodec::encode(toBitmap(picture), 80, exif).valueOr({}),
            JpegCodec::encode(toBitmap(picture.convertToFormat(QImage::Format_Grayscale8)), 60).valueOr({}),
            encode(picture, "PNG"), encode(picture.convertToFormat(QImage::Format_RGBA64), "PNG"),
            encode(picture, "BMP")};
}

// PNGs of the colour types, depths and interlacing Qt does not write.
std::vector<QByteArray> seedPngs() {
    std::vector<QByteArray> seeds;
    PngSpec palette;
    palette.width = 19, palette.height = 13, palette.interlaced = true;
    palette.colorType = PNG_COLOR_TYPE_PALETTE, palette.bitDepth = 2;
    palette.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
    palette.paletteAlpha = {0, 128};
    // samples returns one value per channel for pixel (x, y); here it is a single palette index
    // that cycles 0..3 along the diagonals.
    palette.samples = [](int x, int y) { return std::vector<int>{(x + y) % 4}; };
    seeds.push_back(writePng(palette));
    PngSpec greyAlpha;
    greyAlpha.width = 7, greyAlpha.height = 9, greyAlpha.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    greyAlpha.bitDepth = 16;
    greyAlpha.samples = [](int x, int y) { return std::vector<int>{x * 9000, y * 7000}; };
    seeds.push_back(writePng(greyAlpha));
    PngSpec rgb;
    rgb.width = 33, rgb.height = 17, rgb.interlaced = true, rgb.hasTransparentColour = true;
    rgb.transparentColour.red = 10;
    rgb.samples = [](int x, int y) { return std::vector<int>{x * 7 % 256, y * 15, 10}; };
    seeds.push_back(writePng(rgb));
    PngSpec grey;
    grey.width = 40, grey.height = 3, grey.colorType = PNG_COLOR_TYPE_GRAY, grey.bitDepth = 1;
    grey.samples = [](int x, int y) { return std::vector<int>{(x ^ y) & 1}; };
    seeds.push_back(writePng(grey));
    return seeds;
}

// Makes 1 to 8 edits in turn, each at a position drawn from the current size: flip one bit, set
// one byte, cut the tail, insert a run of 0 to 63 equal bytes, or overwrite up to 4 bytes. A cut
// at position 0 empties the array and ends the edits early.
QByteArray mutate(const QByteArray& seed, QRandomGenerator& rng) {
    QByteArray b = seed;
    const int edits = 1 + int(rng.bounded(8));
    for (int e = 0; e < edits && !b.isEmpty(); ++e) {
        const qsizetype at = qsizetype(rng.bounded(quint32(b.size())));
        switch (rng.bounded(5)) {
            case 0:
                b[at] = char(b[at] ^ (1 << rng.bounded(8)));
                break;
            case 1:
                b[at] = char(rng.bounded(256));
                break;
            case 2:
                b.truncate(at);
                break;
            case 3:
                b.insert(at, QByteArray(int(rng.bounded(64)), char(rng.bounded(256))));
                break;
            case 4:
                // qMin keeps the replaced span inside the array: at the last byte only one byte is
                // replaced, by four, so the array grows by three.
                b.replace(at, qMin<qsizetype>(4, b.size() - at), QByteArray("\xFF\xFF\xFF\xFF", 4));
                break;
        }
    }
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Broken inputs make the decoders complain on every run; only a crash or a sanitizer report counts.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // atoi gives 0 for a non-number, and then only the unmutated seeds are fed.
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 3000;
    // A fixed seed, so every run feeds the same sequence of mutations and any crash reproduces.
    QRandomGenerator rng(20261212);
    std::vector<QByteArray> seeds = seedPictures();
    for (const QByteArray& png : seedPngs()) seeds.push_back(png);
    std::vector<QByteArray> pngBodies;  // the PNG seeds without their signature, for fuzzPng
    for (const QByteArray& s : seeds)
        if (s.startsWith("\x89PNG")) pngBodies.push_back(s.mid(8));
    // Each seed is fed unmutated once before the mutation loop.
    for (const QByteArray& s : seeds)
        fuzzImage(reinterpret_cast<const uint8_t*>(s.constData()), size_t(s.size()));
    // Up to 400 bytes starting at the first "Exif" in the EXIF JPEG seed; this is the base that
    // every fuzzExif input is mutated from.
    const QByteArray exif = seeds[0].mid(seeds[0].indexOf("Exif"), 400);
    for (int i = 0; i < iterations; ++i) {
        // Seeds are taken round-robin by i, so each one gets about iterations / seeds.size()
        // mutations; the EXIF and PNG inputs are each mutated afresh from their base every
        // iteration.
        const QByteArray input = mutate(seeds[size_t(i) % seeds.size()], rng);
        fuzzImage(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()));
        const QByteArray e = mutate(exif, rng);
        fuzzExif(reinterpret_cast<const uint8_t*>(e.constData()), size_t(e.size()));
        const QByteArray p = mutate(pngBodies[size_t(i) % pngBodies.size()], rng);
        fuzzPng(reinterpret_cast<const uint8_t*>(p.constData()), size_t(p.size()));
    }
    // Reaching this line is the pass condition: decoder failures were silenced above, and only a
    // crash or sanitizer abort stops the run earlier.
    std::printf("fuzz smoke: %d mutated inputs per target, no crash\n", iterations);
    return 0;
}
