// Reading pictures: formats, orientation, reduced-scale decoding, PNG colour types, the size
// limits, and untrusted files of every kind.
#include "Fixtures.h"
#include "PngFixtures.h"
#include "TestSupport.h"
#include "platform/ExifMetadata.h"
#include "platform/Image.h"
#include "platform/ImageScaler.h"
#include "platform/JpegCodec.h"
#include "platform/PngCodec.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QtEndian>
#include <cmath>
#include <cstdio>

namespace {

// Writes `bytes` to `name` inside `dir`, replacing any earlier file of that name, and returns its
// path. The QFile is closed when the function returns, so the bytes are on disk before the caller
// reads them. A failed open is recorded as a test failure, but the path is still returned.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// Encodes with Qt's own writer into memory. If the format cannot be written, a test failure is
// recorded and the result may be empty.
QByteArray encodeWithQt(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

// TurboJPEG straight from raw pixels, for colour spaces our encoder does not write.
QByteArray turbo(const QImage& rgba, int pixelFormat, int subsamp, int flags) {
    tjhandle h = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Converted to straight RGBA8888 so that the bytes match TJPF_RGBA. The pitch is the row
    // stride in bytes, which may include padding.
    QImage src = rgba.convertToFormat(QImage::Format_RGBA8888);
    std::vector<unsigned char> cmyk;
    const unsigned char* pixels = src.constBits();
    int pitch = int(src.bytesPerLine());
    if (pixelFormat == TJPF_CMYK) {
        // A plain CMYK picture: cyan rises with x, black with y.
        cmyk.resize(size_t(src.width()) * src.height() * 4);
        for (int y = 0; y < src.height(); ++y)
            for (int x = 0; x < src.width(); ++x) {
                unsigned char* p = &cmyk[(size_t(y) * src.width() + x) * 4];
                // Magenta and yellow are fixed. Because x * 255 / width is integer division, it
                // never reaches 255: for width 64, the last column gets 63 * 255 / 64 = 251.
                p[0] = uchar(x * 255 / src.width()), p[1] = 40, p[2] = 200,
                p[3] = uchar(y * 255 / src.height());
            }
        pixels = cmyk.data();
        // The CMYK buffer is packed, four bytes a pixel with no padding, so its pitch differs from
        // the source's.
        pitch = src.width() * 4;
    }
    // Quality 90. TJSAMP_GRAY with RGBA input gives a greyscale file, and TJFLAG_PROGRESSIVE gives
    // a progressive one. On failure, the library's own message is printed.
    EXPECT_EQ(tjCompress2(h, pixels, src.width(), pitch, src.height(), pixelFormat, &out, &size, subsamp, 90,
                          flags),
              0)
        << tjGetErrorStr2(h);
    // TurboJPEG allocates the output buffer itself, so it is copied into a QByteArray and then
    // released with tjFree.
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    tjFree(out);
    tjDestroy(h);
    return bytes;
}

// CRC-32 as PNG chunks carry it, for headers edited by the tests.
quint32 crc32(const QByteArray& bytes) {
    // Standard reflected CRC-32, starting from all ones and inverted at the end. `0u - (crc & 1u)`
    // is all ones when the low bit is set and zero otherwise, so the polynomial is XORed in only
    // on a set bit, without a branch.
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// `png` with its IHDR claiming width × height (interlaced or not), CRC made right again.
QByteArray withPngSize(QByteArray png, quint32 width, quint32 height, bool interlaced = false) {
    // After the 8-byte signature come the IHDR length and type. That puts width at offset 16 and
    // height at 20, both big-endian. Byte 28 is the interlace method.
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    png[28] = char(interlaced ? 1 : 0);
    // The chunk CRC covers the type and the 13 data bytes (offsets 12 to 28) and is stored right
    // after them, at 29. Without recomputing it, the edited header would be rejected for its CRC
    // rather than its size.
    qToBigEndian(crc32(png.mid(12, 17)), png.data() + 29);
    return png;
}

// `jpeg` with its frame header claiming width × height.
QByteArray withJpegSize(QByteArray jpeg, quint16 width, quint16 height) {
    // Only a baseline frame header (SOF0) is looked for; without one, the result is empty. After
    // the marker come a 2-byte length and a 1-byte precision, so the height sits at +5 and the
    // width at +7, both 16-bit big-endian.
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof < 0) return {};
    qToBigEndian(height, jpeg.data() + sof + 5);
    qToBigEndian(width, jpeg.data() + sof + 7);
    return jpeg;
}

// Whatever is written to standard error (fd 2) while it lives.
class StderrCapture {
public:
    StderrCapture() : file_(std::tmpfile()) {
        std::fflush(stderr);
        // stderr is flushed before fd 2 is redirected, so nothing buffered from earlier lands in
        // the capture. The original fd 2 is kept as a duplicate, to be put back later.
        saved_ = ::dup(2);
        ::dup2(::fileno(file_), 2);
    }
    ~StderrCapture() { restore(); }
    // Restores fd 2 first, so the capture ends and later output is not mixed in. Then it reads the
    // temporary file from its start.
    QByteArray text() {
        restore();
        std::rewind(file_);
        QByteArray all;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;)
            all.append(buffer, qsizetype(n));
        return all;
    }

private:
    void restore() {
        // A saved_ of -1 means fd 2 is already back, so the destructor does nothing after text()
        // has run.
        if (saved_ < 0) return;
        // Flushed while fd 2 still points at the file, so text buffered by stdio is captured
        // rather than sent on to the real stderr.
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    int saved_ = -1;
};

// The largest difference in any single channel, compared in straight (not premultiplied) RGBA.
// Only the first picture's dimensions are walked, so both must be the same size.
int maxChannelDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888),
                 y = b.convertToFormat(QImage::Format_RGBA8888);
    for (int row = 0; row < x.height(); ++row)
        for (int i = 0; i < x.width() * 4; ++i)
            worst = std::max(worst, std::abs(int(x.constScanLine(row)[i]) - int(y.constScanLine(row)[i])));
    return worst;
}

}  // namespace

// A file that must decode, and the size it must report.
struct GoodCase {
    const char* name;
    QByteArray bytes;
    int width, height;
};

TEST(ImageDecode, ReadsEveryKindOfPictureAsOpaqueRgba) {
    const QImage picture = gradientPicture(40, 30);
    QImage grey16(40, 30, QImage::Format_Grayscale16);
    grey16.fill(Qt::gray);
    const std::vector<GoodCase> cases = {
        {"baseline JPEG", jpegOf(picture), 40, 30},
        {"greyscale JPEG", turbo(picture, TJPF_RGBA, TJSAMP_GRAY, 0), 40, 30},
        {"CMYK JPEG", turbo(picture, TJPF_CMYK, TJSAMP_444, 0), 40, 30},
        {"progressive JPEG", turbo(picture, TJPF_RGBA, TJSAMP_420, TJFLAG_PROGRESSIVE), 40, 30},
        {"1x1 JPEG", jpegOf(gradientPicture(1, 1)), 1, 1},
        {"1x5000 JPEG", jpegOf(gradientPicture(1, 5000)), 1, 5000},
        {"16-bit PNG", encodeWithQt(picture.convertToFormat(QImage::Format_RGBA64), "PNG"), 40, 30},
        {"greyscale 16-bit PNG", encodeWithQt(grey16, "PNG"), 40, 30},
        {"PNG named .jpg", encodeWithQt(picture, "PNG"), 40, 30},
        {"1x1 PNG", encodeWithQt(gradientPicture(1, 1), "PNG"), 1, 1},
    };
    QTemporaryDir dir;
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every file is named picture.jpg, whatever its format, so the format must be told from
        // the content. Each case overwrites the previous file.
        const Result<Image> image = Image::fromFile(writeFile(dir, QStringLiteral("picture.jpg"), c.bytes));
        ASSERT_TRUE(image) << image.error().toStdString();
        EXPECT_EQ(image->width(), c.width);
        EXPECT_EQ(image->height(), c.height);
        const Result<QImage> pixels = qimagePixels(*image);
        ASSERT_TRUE(pixels) << pixels.error().toStdString();
        EXPECT_EQ(pixels->format(), QImage::Format_RGBA8888_Premultiplied);
        EXPECT_EQ(pixels->size(), QSize(c.width, c.height));
        // The centre pixel is opaque for every case, greyscale and 16-bit included.
        EXPECT_EQ(pixels->pixelColor(c.width / 2, c.height / 2).alpha(), 255);
        // Same pixels from memory as from the file.
        const Result<Image> inMemory = Image::fromData(c.bytes);
        ASSERT_TRUE(inMemory);
        EXPECT_EQ(*qimagePixels(*inMemory), *pixels);
    }
}

// Qt's own JPEG reader serves as the independent decoder. Up to two levels of difference per
// channel are allowed.
TEST(ImageDecode, JpegColoursMatchAnIndependentDecoder) {
    const QImage picture = gradientPicture(64, 48);
    for (const QByteArray& jpeg : {jpegOf(picture), turbo(picture, TJPF_RGBA, TJSAMP_GRAY, 0),
                                   turbo(picture, TJPF_CMYK, TJSAMP_444, 0)}) {
        const Result<QImage> ours = qimagePixels(*Image::fromData(jpeg));
        const QImage qts = QImage::fromData(jpeg);
        ASSERT_TRUE(ours) << ours.error().toStdString();
        ASSERT_FALSE(qts.isNull());
        EXPECT_LE(maxChannelDifference(*ours, qts), 2);
    }
}

// Shrinking while decoding (on a second thread, in bands of rows) gives what decoding and then
// shrinking gives, bit for bit: JPEGs of every colour kind (4:2:0 hands rows over in pairs, CMYK is
// converted on the way), a PNG, pixels in memory. A JPEG cut short fails cleanly mid-way.
TEST(ImageDecode, ShrinkingWhileDecodingMatchesShrinkingAfterwards) {
    // Odd width and height, so the 4:2:0 case ends on an unpaired row and column.
    const QImage picture = gradientPicture(403, 301);
    const QByteArray large = jpegOf(gradientPicture(1203, 901));
    // Half a file still yields an Image through `->`, so its header is readable, but shrinking it
    // must fail rather than return part of a picture.
    EXPECT_FALSE(Image::fromData(large.left(large.size() / 2))->pixelsShrunkTo(300, 200));
    const std::vector<std::pair<const char*, Image>> pictures = {
        {"4:2:0 JPEG", *Image::fromData(jpegOf(picture))},
        {"greyscale JPEG", *Image::fromData(turbo(picture, TJPF_RGBA, TJSAMP_GRAY, 0))},
        {"CMYK JPEG", *Image::fromData(turbo(picture, TJPF_CMYK, TJSAMP_444, 0))},
        {"PNG", *Image::fromData(encodeWithQt(picture, "PNG"))},
        {"in memory", imageFromQImage(picture)},
    };
    for (const auto& [name, image] : pictures)
        for (QSize size : {QSize(403, 301), QSize(200, 150), QSize(101, 300), QSize(1, 1), QSize(51, 38)}) {
            SCOPED_TRACE(testing::Message() << name << " to " << size.width() << "x" << size.height());
            const Result<Bitmap> shrunk = image.pixelsShrunkTo(size.width(), size.height());
            ASSERT_TRUE(shrunk) << shrunk.error().toStdString();
            // The reference is the pixels decoded for that size, then brought to exactly that size
            // by ImageScaler.
            const Bitmap decoded = *image.pixels(size.width(), size.height());
            EXPECT_EQ(toQImage(*shrunk), toQImage(ImageScaler::resize(decoded, size.width(), size.height())));
        }
    // 404 is one column wider than the picture, so the request is refused even though the height
    // asked is small.
    EXPECT_FALSE(pictures[0].second.pixelsShrunkTo(404, 10));  // never enlarges
}

TEST(ImageDecode, DecodesAtTheSmallestDctScaleThatCoversTheSizeAskedFor) {
    const Image image = *Image::fromData(jpegOf(gradientPicture(400, 300)));
    struct Case {
        int askW, askH, w, h;
    };
    // The scales go in eighths, with sizes rounded up. Asking for 101 wide rules out 2/8 (100), so
    // 3/8 is taken: 400 * 3/8 = 150 by 300 * 3/8 = 112.5, rounded up to 113. Asking for 0x0 gives
    // the full size, and 1x1 stops at 1/8, which is 50 by 38.
    for (const Case c : {Case{100, 75, 100, 75}, Case{101, 10, 150, 113}, Case{0, 0, 400, 300},
                         Case{50, 10, 50, 38}, Case{400, 300, 400, 300}, Case{1, 1, 50, 38}}) {
        const Result<QImage> pixels = qimagePixels(image, c.askW, c.askH);
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixels->size(), QSize(c.w, c.h)) << c.askW << "x" << c.askH;
    }
}

TEST(ImageDecode, OrientationComesFromExifAndNonsenseReadsAsUp) {
    struct Case {
        quint16 value;
        quint32 nextIfd;
        bool bigEndian;
        ImageOrientation expected;
    };
    // Values 1 to 8 map onto the eight orientations; 0, 9 and 65535 fall outside and read as Up.
    // Both byte orders appear. The last two rows give a next-IFD link that loops back or points
    // far outside, and the orientation must still be found.
    const Case cases[] = {
        {1, 0, false, ImageOrientation::Up},
        {2, 0, false, ImageOrientation::UpMirrored},
        {3, 0, false, ImageOrientation::Down},
        {4, 0, true, ImageOrientation::DownMirrored},
        {5, 0, false, ImageOrientation::LeftMirrored},
        {6, 0, true, ImageOrientation::Right},
        {7, 0, false, ImageOrientation::RightMirrored},
        {8, 0, false, ImageOrientation::Left},
        {0, 0, false, ImageOrientation::Up},
        {9, 0, false, ImageOrientation::Up},
        {65535, 0, true, ImageOrientation::Up},
        {6, 8, false, ImageOrientation::Right},           // next IFD is IFD0 again: a loop
        {6, 0x7FFFFFF0, false, ImageOrientation::Right},  // next IFD far outside the data
    };
    const QImage picture = gradientPicture(8, 6);
    for (const Case& c : cases) {
        const Result<Image> image =
            Image::fromData(jpegOf(picture, exifSegment(c.value, c.nextIfd, c.bigEndian)));
        ASSERT_TRUE(image) << image.error().toStdString();
        EXPECT_EQ(image->orientation(), c.expected) << "EXIF value " << c.value << " next IFD " << c.nextIfd;
    }
    // A PNG's orientation is in its eXIf chunk: the same TIFF data, without the "Exif" prefix.
    QByteArray png = encodeWithQt(picture, "PNG");
    // The 10 bytes dropped are, as an APP1 segment lays them out, its marker, its length and the
    // six-byte Exif identifier; what is left is the TIFF data.
    const QByteArray tiff = exifSegment(6).mid(10);
    // The PNG chunk CRC covers the type and the data, not the length, so it is computed over
    // `chunk` alone.
    QByteArray chunk = "eXIf" + tiff;
    char length[4], crc[4];
    qToBigEndian(quint32(tiff.size()), length);
    qToBigEndian(crc32(chunk), crc);
    // 33 is the 8-byte signature plus the 25-byte IHDR chunk (4 for the length, 4 for the type, 13
    // for the data, 4 for the CRC).
    png.insert(33, QByteArray(length, 4) + chunk + QByteArray(crc, 4));  // right after IHDR
    const Result<Image> turned = Image::fromData(png);
    ASSERT_TRUE(turned) << turned.error().toStdString();
    EXPECT_EQ(turned->orientation(), ImageOrientation::Right);
}

TEST(ImageDecode, ExifWrittenOnSaveReadsBack) {
    ExifMetadata::Fields fields{QDateTime(QDate(2026, 12, 12), QTime(13, 22, 8)),
                                QStringLiteral("Plumeo 3.05"),
                                QStringLiteral("Plumeo effect=vsepia seed=42")};
    const QByteArray jpeg = jpegOf(gradientPicture(16, 16), ExifMetadata::app1Segment(fields));
    int orientation = -1;
    const ExifMetadata::Fields read = ExifMetadata::read(jpeg, &orientation);
    // Orientation is not among the fields written, yet it reads back as 1, the upright value.
    EXPECT_EQ(orientation, 1);
    EXPECT_EQ(read.software, fields.software);
    EXPECT_EQ(read.description, fields.description);
    EXPECT_EQ(read.date, fields.date);
    // The file carrying this segment still decodes.
    EXPECT_TRUE(qimagePixels(*Image::fromData(jpeg)));
}

// Every broken file gets a reason and no picture: never a crash, a hang or invented pixels, and
// nothing from the libraries on standard error.
TEST(ImageDecode, RefusesBrokenAndHostileFilesWithAReason) {
    const QByteArray good = jpegOf(gradientPicture(64, 48));
    const QByteArray progressive = turbo(gradientPicture(64, 48), TJPF_RGBA, TJSAMP_420, TJFLAG_PROGRESSIVE);

    // A frame header claiming 46000 x 46000 pixels.
    const QByteArray huge = withJpegSize(good, 46000, 46000);

    // Hundreds of copies of the last scan: a "scan bomb".
    QByteArray bomb = progressive;
    // Finds the last start-of-scan marker. The copy runs from there up to, but not including, the
    // 2-byte end-of-image marker, which is cut off and put back after the 300 copies.
    const qsizetype lastScan = bomb.lastIndexOf(QByteArray("\xFF\xDA", 2));
    const QByteArray scan = bomb.mid(lastScan, bomb.size() - 2 - lastScan);
    bomb.chop(2);
    for (int i = 0; i < 300; ++i) bomb += scan;
    bomb += QByteArray("\xFF\xD9", 2);

    QByteArray noise(4096, 0);
    // Seeded, so the noise is the same on every run.
    QRandomGenerator rng(7);
    for (char& c : noise) c = char(rng.bounded(256));
    // A start-of-image marker and the first byte of a next marker, followed by noise.
    QByteArray noisyJpeg = QByteArray("\xFF\xD8\xFF", 3) + noise;

    const QByteArray png = encodeWithQt(gradientPicture(64, 48), "PNG");
    // `idat` is the offset of the first IDAT chunk's type. Its 4-byte length sits just before it,
    // and its data starts at idat + 4.
    const qsizetype idat = png.indexOf("IDAT");
    QByteArray badCrc = png;  // one bit of the pixel data flipped: the chunk's CRC no longer matches
    badCrc[idat + 10] = char(badCrc[idat + 10] ^ 0x10);
    QByteArray badZlib = png;  // the compressed data broken, the CRC made to match it
    // The first two data bytes are the zlib header. Setting both to 0xFF gives a compression
    // method that zlib does not accept.
    badZlib[idat + 4] = char(0xFF), badZlib[idat + 5] = char(0xFF);
    {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + idat - 4);
        // The CRC follows the type and data at idat + 4 + length. It is recomputed over both, so
        // only the compressed data is wrong.
        qToBigEndian(crc32(badZlib.mid(idat, 4 + qsizetype(length))), badZlib.data() + idat + 4 + length);
    }
    QByteArray noRows = png;  // a PNG without its pixel data
    // Starting at the length field, this removes the length, type, data and CRC: 12 bytes plus the
    // data length.
    noRows.remove(idat - 4, 12 + qFromBigEndian<quint32>(png.constData() + idat - 4));

    // Formats that are not JPEG or PNG, whatever their name says.
    const QByteArray gif = QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACwAAAAAAQABAAACAkQBADs=");
    const QByteArray xpm = "/* XPM */\nstatic char *x[] = {\"1 1 1 1\", \"a c #FF0000\", \"a\"};\n";
    const QByteArray bmp =
        encodeWithQt(gradientPicture(801, 801).convertToFormat(QImage::Format_RGB32), "BMP");

    struct Case {
        const char* name;
        QByteArray bytes;
        QString path = {};  // a file made by the test, in place of `bytes`
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"random bytes", noise},
        {"random bytes after a JPEG start", noisyJpeg},
        {"JPEG header of 46000x46000", huge},
        {"scan bomb", bomb},
        {"PNG cut in half", png.left(png.size() / 2)},
        {"PNG signature alone", png.left(8)},
        {"PNG with a bad CRC in its pixel data", badCrc},
        {"PNG with broken compressed data", badZlib},
        {"PNG without pixel data", noRows},
        {"PNG header of 46000x46000", withPngSize(png, 46000, 46000)},
        {"PNG of 0x48", withPngSize(png, 0, 48)},
        {"GIF named .jpg", gif},
        {"XPM text", xpm},
        {"BMP named .jpg", bmp},
        {"truncated BMP", bmp.left(bmp.size() / 3)},
    };
    // Cuts from a few bytes up to three short of the end, so the file stops at different depths.
    // The last cut loses the end-of-image marker and one byte before it.
    for (qsizetype cut : {qsizetype(4), qsizetype(20), qsizetype(200), good.size() / 2, good.size() - 3})
        cases.push_back({"JPEG truncated", good.left(cut)});
    for (qsizetype cut : {progressive.size() / 3, progressive.size() - 3})
        cases.push_back({"progressive JPEG truncated", progressive.left(cut)});
    // 30 stops inside IHDR, which spans bytes 8 to 32. idat + 20 stops inside the pixel data. size
    // - 13 loses the 12-byte IEND chunk and the last byte of the chunk before it.
    for (qsizetype cut : {qsizetype(30), idat + 20, png.size() - 13})
        cases.push_back({"PNG truncated", png.left(cut)});

    // Files that are not regular files are refused at once: none is ever read from.
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.jpg"));
    // Opening a FIFO with no writer blocks, so the test would hang unless such files are refused
    // without being read.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    cases.push_back({"FIFO named .jpg", {}, fifo});
    // /dev/zero never reaches end of file, so reading it would not stop.
    cases.push_back({"device", {}, QStringLiteral("/dev/zero")});
    cases.push_back({"folder", {}, dir.path()});
    cases.push_back({"missing file", {}, dir.filePath(QStringLiteral("missing.jpg"))});

    // Captures fd 2 from here until text() at the end, so any message a library prints while
    // decoding fails the test.
    StderrCapture stderrText;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases with a path use it as it is. The rest are written to bad.jpg, overwriting the
        // previous case.
        const QString path = c.path.isEmpty() ? writeFile(dir, QStringLiteral("bad.jpg"), c.bytes) : c.path;
        QString error;
        const Result<Image> image = Image::fromFile(path);
        // A file may pass on its header alone; decoding must then fail, both at full size (0x0)
        // and at a reduced size, and the last reason is kept.
        if (image) {
            for (QSize size : {QSize(0, 0), QSize(10, 10)}) {
                const Result<QImage> pixels = qimagePixels(*image, size.width(), size.height());
                EXPECT_FALSE(pixels);
                if (!pixels) error = pixels.error();
            }
        } else {
            error = image.error();
        }
        EXPECT_FALSE(error.isEmpty());
        // The reason is a single line.
        EXPECT_FALSE(error.contains(u'\n')) << error.toStdString();
    }
    EXPECT_EQ(stderrText.text(), QByteArray());
}

// PNG of every colour type and depth, against the RGBA8888 premultiplied pixels worked out here.
TEST(ImageDecode, PngOfEveryColourTypeEndsAsPremultipliedRgba) {
    struct Case {
        const char* name;
        PngSpec made;
    };
    auto pngOf = [](int w, int h, int type, int depth, bool interlaced, auto samples) {
        PngSpec s;
        s.width = w, s.height = h, s.colorType = type, s.bitDepth = depth, s.interlaced = interlaced;
        s.samples = samples;
        return s;
    };
    // Samples that differ from pixel to pixel and cover the range (alpha included: 0, 255 and between).
    auto v8 = [](int x, int y, int c) { return (x * 37 + y * 11 + c * 71) % 256; };
    // The same idea in 16 bits, wrapping into 0..65535.
    auto v16 = [](int x, int y, int c) { return (x * 9001 + y * 3203 + c * 17011) % 65536; };
    std::vector<Case> cases;
    {
        PngSpec s = pngOf(13, 11, PNG_COLOR_TYPE_PALETTE, 8, false,
                          [](int x, int y) { return std::vector<int>{(x + 3 * y) % 5}; });
        // The indices (x + 3y) % 5 cover all five entries.
        s.palette = {{255, 0, 0}, {0, 200, 10}, {7, 8, 250}, {128, 128, 128}, {255, 255, 255}};
        s.paletteAlpha = {0, 100, 255};  // shorter than the palette: the rest are opaque
        cases.push_back({"palette, 8 bits, tRNS", s});
    }
    {
        PngSpec s = pngOf(17, 3, PNG_COLOR_TYPE_PALETTE, 1, false,
                          [](int x, int y) { return std::vector<int>{(x ^ y) & 1}; });
        s.palette = {{10, 20, 30}, {240, 230, 220}};
        cases.push_back({"palette, 1 bit", s});
    }
    {
        // Interlaced, with a width and height that are not multiples of 8, so the Adam7 passes
        // leave partial blocks at the edges.
        PngSpec s = pngOf(13, 11, PNG_COLOR_TYPE_PALETTE, 4, true,
                          [](int x, int y) { return std::vector<int>{(x * y) % 16}; });
        for (int i = 0; i < 16; ++i)
            s.palette.push_back({png_byte(i * 16), png_byte(255 - i * 16), png_byte(i * 5)});
        s.paletteAlpha = {200, 0, 50};
        cases.push_back({"palette, 4 bits, interlaced, tRNS", s});
    }
    cases.push_back({"grey, 8 bits", pngOf(9, 7, PNG_COLOR_TYPE_GRAY, 8, false,
                                           [&](int x, int y) { return std::vector<int>{v8(x, y, 0)}; })});
    {
        PngSpec s = pngOf(9, 7, PNG_COLOR_TYPE_GRAY, 2, false,
                          [](int x, int y) { return std::vector<int>{(x + y) % 4}; });
        s.hasTransparentColour = true;
        // The values run 0 to 3, and pixels whose value is 2 are transparent through tRNS.
        s.transparentColour.gray = 2;
        cases.push_back({"grey, 2 bits, tRNS", s});
    }
    cases.push_back({"grey, 16 bits", pngOf(9, 7, PNG_COLOR_TYPE_GRAY, 16, false,
                                            [&](int x, int y) { return std::vector<int>{v16(x, y, 0)}; })});
    cases.push_back(
        {"grey and alpha, 8 bits", pngOf(9, 7, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, [&](int x, int y) {
             return std::vector<int>{v8(x, y, 0), v8(x, y, 3)};
         })});
    cases.push_back(
        {"grey and alpha, 16 bits", pngOf(9, 7, PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, [&](int x, int y) {
             return std::vector<int>{v16(x, y, 0), v16(x, y, 3)};
         })});
    {
        PngSpec s = pngOf(13, 11, PNG_COLOR_TYPE_RGB, 8, false, [](int x, int y) {
            // Red is 40 unless x is a multiple of 3, where it is 41; blue is y * 20. So only row 3
            // matches the transparent colour, and only where x is not a multiple of 3. Every third
            // column differs from it by one red level and must stay opaque.
            return std::vector<int>{x % 3 ? 40 : 41, 50, y * 20};
        });
        s.hasTransparentColour = true;
        s.transparentColour.red = 40, s.transparentColour.green = 50, s.transparentColour.blue = 60;
        cases.push_back({"RGB, 8 bits, tRNS", s});
    }
    cases.push_back({"RGB, 16 bits", pngOf(9, 7, PNG_COLOR_TYPE_RGB, 16, false, [&](int x, int y) {
                         return std::vector<int>{v16(x, y, 0), v16(x, y, 1), v16(x, y, 2)};
                     })});
    cases.push_back({"RGBA, 8 bits", pngOf(9, 7, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, [&](int x, int y) {
                         return std::vector<int>{v8(x, y, 0), v8(x, y, 1), v8(x, y, 2), v8(x, y, 3)};
                     })});
    cases.push_back(
        {"RGBA, 16 bits, interlaced", pngOf(13, 11, PNG_COLOR_TYPE_RGB_ALPHA, 16, true, [&](int x, int y) {
             return std::vector<int>{v16(x, y, 0), v16(x, y, 1), v16(x, y, 2), v16(x, y, 3)};
         })});
    cases.push_back({"RGB, 8 bits, interlaced", pngOf(37, 21, PNG_COLOR_TYPE_RGB, 8, true, [&](int x, int y) {
                         return std::vector<int>{v8(x, y, 0), v8(x, y, 1), v8(x, y, 2)};
                     })});
    // A 1x1 interlaced picture puts its only pixel in the first of the seven passes; the other six
    // are empty.
    cases.push_back({"RGB, 8 bits, interlaced, 1x1", pngOf(1, 1, PNG_COLOR_TYPE_RGB, 8, true, [](int, int) {
                         return std::vector<int>{200, 100, 50};
                     })});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PngSpec& s = c.made;
        const QByteArray file = writePng(s);
        ASSERT_FALSE(file.isEmpty());
        const Result<Image> image = Image::fromData(file);
        ASSERT_TRUE(image) << image.error().toStdString();
        const Result<QImage> pixels = qimagePixels(*image);
        ASSERT_TRUE(pixels) << pixels.error().toStdString();
        ASSERT_EQ(pixels->size(), QSize(s.width, s.height));
        ASSERT_EQ(pixels->format(), QImage::Format_RGBA8888_Premultiplied);
        // The top sample value, for example 1 at 1 bit or 65535 at 16 bits, used to bring the
        // samples to fractions.
        const int max = (1 << s.bitDepth) - 1;
        int wrong = 0;
        for (int y = 0; y < s.height; ++y) {
            for (int x = 0; x < s.width; ++x) {
                // The colour and alpha as fractions of 1, from the file's own definitions.
                const std::vector<int> v = s.samples(x, y);
                double rgba[4] = {0, 0, 0, 1};
                if (s.colorType == PNG_COLOR_TYPE_PALETTE) {
                    const png_color& p = s.palette[size_t(v[0])];
                    rgba[0] = p.red / 255.0, rgba[1] = p.green / 255.0, rgba[2] = p.blue / 255.0;
                    if (size_t(v[0]) < s.paletteAlpha.size()) rgba[3] = s.paletteAlpha[size_t(v[0])] / 255.0;
                } else {
                    const bool colour = s.colorType & PNG_COLOR_MASK_COLOR;
                    // A grey sample is copied to all three colour channels.
                    for (int ch = 0; ch < 3; ++ch) rgba[ch] = v[size_t(colour ? ch : 0)] / double(max);
                    if (s.colorType & PNG_COLOR_MASK_ALPHA) rgba[3] = v.back() / double(max);
                    // The tRNS colour is compared in the file's own sample values, before any
                    // scaling.
                    if (s.hasTransparentColour &&
                        (colour ? v[0] == s.transparentColour.red && v[1] == s.transparentColour.green &&
                                      v[2] == s.transparentColour.blue
                                : v[0] == s.transparentColour.gray))
                        rgba[3] = 0;
                }
                const uchar* got = pixels->constScanLine(y) + 4 * x;
                for (int ch = 0; ch < 4; ++ch) {
                    // The expected premultiplied value is colour times alpha, scaled to 255. For
                    // example, red 255 with palette alpha 100 gives 255 * (100/255) = 100.
                    const double expected = (ch == 3 ? rgba[3] : rgba[ch] * rgba[3]) * 255.0;
                    // Rounding must be exact: within half a level, plus a hair for floating-point
                    // error.
                    if (std::abs(got[ch] - expected) > 0.5 + 1e-9) {
                        // Only the first five mismatches are reported, but all of them are
                        // counted.
                        if (++wrong <= 5)
                            ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << ch << ": "
                                          << int(got[ch]) << ", expected " << expected;
                    }
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Asked for a smaller size, a PNG is shrunk while it is read, to what shrinking the whole decoded
// picture gives, bit for bit: interlaced or not, 8 or 16 bits.
TEST(ImageDecode, PngShrinksRowByRowExactlyAsTheWholePictureWould) {
    for (const bool interlaced : {false, true}) {
        for (const int depth : {8, 16}) {
            PngSpec s;
            s.width = 203, s.height = 151, s.interlaced = interlaced, s.bitDepth = depth;
            s.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
            const int max = (1 << depth) - 1;
            // Alpha is full except where x + y is a multiple of 7, so shrinking has to average
            // translucent pixels with opaque ones.
            s.samples = [max](int x, int y) {
                return std::vector<int>{(x * 97 + y * 13) % (max + 1), (y * 57) % (max + 1),
                                        (x * y * 7) % (max + 1), (x + y) % 7 ? max : (x * 31) % (max + 1)};
            };
            SCOPED_TRACE(testing::Message() << (interlaced ? "interlaced, " : "") << depth << " bits");
            const Result<Image> image = Image::fromData(writePng(s));
            ASSERT_TRUE(image) << image.error().toStdString();
            const QImage whole = *qimagePixels(*image);
            // Fewer columns only, fewer rows only, a single pixel, and uneven ratios, including
            // full height.
            for (QSize size : {QSize(80, 60), QSize(203, 20), QSize(1, 1), QSize(101, 151), QSize(67, 150)}) {
                const Result<QImage> shrunk = qimagePixels(*image, size.width(), size.height());
                ASSERT_TRUE(shrunk) << shrunk.error().toStdString();
                // The reference shrinks the fully decoded picture with ImageScaler, after
                // converting it back to a Bitmap.
                EXPECT_EQ(*shrunk,
                          toQImage(ImageScaler::resize(toBitmap(whole), size.width(), size.height())))
                    << size.width() << "x" << size.height();
            }
        }
    }
}

// A 48 MP photo loads (at a reduced scale); a picture just over the pixel limit is refused from its
// header, before any memory is taken: JPEG and PNG alike.
TEST(ImageDecode, DecodeLimitsLetA48MegapixelPhotoThroughAndRefuseJustAbove) {
    {
        // 8000 x 6000, grey (one byte a pixel to make): dark on the left, light on the right.
        const int w = 8000, h = 6000;
        std::vector<unsigned char> grey(size_t(w) * h);
        // The left half keeps the vector's zero fill; the right half is set to 230.
        for (int y = 0; y < h; ++y) std::memset(&grey[size_t(y) * w + w / 2], 230, size_t(w / 2));
        tjhandle tj = tjInitCompress();
        unsigned char* out = nullptr;
        unsigned long size = 0;
        // The pitch is w because the grey buffer is one byte a pixel, with no padding.
        ASSERT_EQ(tjCompress2(tj, grey.data(), w, w, h, TJPF_GRAY, &out, &size, TJSAMP_GRAY, 75, 0), 0);
        const QByteArray jpeg(reinterpret_cast<const char*>(out), qsizetype(size));
        tjFree(out);
        tjDestroy(tj);
        const Result<Image> photo = Image::fromData(jpeg);
        ASSERT_TRUE(photo) << photo.error().toStdString();
        EXPECT_EQ(QSize(photo->width(), photo->height()), QSize(w, h));
        // 1/8 scale gives 1000 x 750, the smallest size that still covers 801 x 601, and that is
        // what comes back.
        const Result<QImage> pixels = qimagePixels(*photo, 801, 601);
        ASSERT_TRUE(pixels) << pixels.error().toStdString();
        EXPECT_EQ(pixels->size(), QSize(1000, 750));  // at 1/8 scale
        // Column 10 lies in the dark half and column 990 in the light half, with a small allowance
        // for JPEG error at quality 75.
        EXPECT_LE(pixels->pixelColor(10, 375).red(), 3);
        EXPECT_GE(pixels->pixelColor(990, 375).red(), 227);
    }
    const QByteArray jpeg = jpegOf(gradientPicture(16, 16));
    const QByteArray png = encodeWithQt(gradientPicture(16, 16), "PNG");
    ASSERT_EQ(JpegCodec::kMaxPixels, 120'000'000);
    ASSERT_EQ(PngCodec::kMaxPixels, 120'000'000);
    ASSERT_EQ(PngCodec::kMaxInterlacedPixels, 64'000'000);
    struct Case {
        const char* name;
        QByteArray bytes;
        bool accepted;
    };
    // 12000 x 10000 is exactly 120,000,000 pixels and passes, while one more column or row goes
    // over. The interlaced limit works the same way: 8000 x 8000 is exactly 64,000,000.
    const Case cases[] = {
        {"JPEG of 12000x10000", withJpegSize(jpeg, 12000, 10000), true},
        {"JPEG of 12001x10000", withJpegSize(jpeg, 12001, 10000), false},
        {"PNG of 12000x10000", withPngSize(png, 12000, 10000), true},
        {"PNG of 12000x10001", withPngSize(png, 12000, 10001), false},
        {"interlaced PNG of 8000x8000", withPngSize(png, 8000, 8000, true), true},
        {"interlaced PNG of 8000x8001", withPngSize(png, 8000, 8001, true), false},
    };
    for (const Case& c : cases) {
        const Result<Image> image = Image::fromData(c.bytes);
        EXPECT_EQ(bool(image), c.accepted) << c.name << ": " << image.error().toStdString();
        if (!c.accepted) {
            // A refusal must name the size as the reason, not some other failure.
            EXPECT_TRUE(image.error().contains(QStringLiteral("too large"))) << c.name;
        }
    }
}
