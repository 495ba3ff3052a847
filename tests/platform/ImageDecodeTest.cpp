// Reading pictures: formats, orientation, reduced-scale decoding, and untrusted files of every kind.
#include "Fixtures.h"
#include "TestSupport.h"
#include "platform/ExifMetadata.h"
#include "platform/Image.h"
#include "platform/JpegCodec.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>

namespace {

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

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
                p[0] = uchar(x * 255 / src.width()), p[1] = 40, p[2] = 200,
                p[3] = uchar(y * 255 / src.height());
            }
        pixels = cmyk.data();
        pitch = src.width() * 4;
    }
    EXPECT_EQ(tjCompress2(h, pixels, src.width(), pitch, src.height(), pixelFormat, &out, &size, subsamp, 90,
                          flags),
              0)
        << tjGetErrorStr2(h);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    tjFree(out);
    tjDestroy(h);
    return bytes;
}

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
        {"BMP named .jpg", encodeWithQt(picture.convertToFormat(QImage::Format_RGB32), "BMP"), 40, 30},
    };
    QTemporaryDir dir;
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const Image image = Image::fromFile(writeFile(dir, QStringLiteral("picture.jpg"), c.bytes), &error);
        ASSERT_FALSE(image.isNull()) << error.toStdString();
        EXPECT_EQ(image.width(), c.width);
        EXPECT_EQ(image.height(), c.height);
        const QImage pixels = image.pixels(0, 0, &error);
        ASSERT_FALSE(pixels.isNull()) << error.toStdString();
        EXPECT_EQ(pixels.format(), QImage::Format_RGBA8888_Premultiplied);
        EXPECT_EQ(pixels.size(), QSize(c.width, c.height));
        EXPECT_EQ(pixels.pixelColor(c.width / 2, c.height / 2).alpha(), 255);
        // Same pixels from memory as from the file.
        const Image inMemory = Image::fromData(c.bytes, &error);
        ASSERT_FALSE(inMemory.isNull());
        EXPECT_EQ(inMemory.pixels(), pixels);
    }
}

TEST(ImageDecode, JpegColoursMatchAnIndependentDecoder) {
    const QImage picture = gradientPicture(64, 48);
    for (const QByteArray& jpeg : {jpegOf(picture), turbo(picture, TJPF_RGBA, TJSAMP_GRAY, 0),
                                   turbo(picture, TJPF_CMYK, TJSAMP_444, 0)}) {
        QString error;
        const QImage ours = Image::fromData(jpeg, &error).pixels(0, 0, &error);
        const QImage qts = QImage::fromData(jpeg);
        ASSERT_FALSE(ours.isNull()) << error.toStdString();
        ASSERT_FALSE(qts.isNull());
        EXPECT_LE(maxChannelDifference(ours, qts), 2);
    }
}

TEST(ImageDecode, DecodesAtTheSmallestDctScaleThatCoversTheSizeAskedFor) {
    const Image image = Image::fromData(jpegOf(gradientPicture(400, 300)), nullptr);
    struct Case {
        int askW, askH, w, h;
    };
    for (const Case c : {Case{100, 75, 100, 75}, Case{101, 10, 150, 113}, Case{0, 0, 400, 300},
                         Case{50, 10, 50, 38}, Case{400, 300, 400, 300}, Case{1, 1, 50, 38}}) {
        const QImage pixels = image.pixels(c.askW, c.askH);
        EXPECT_EQ(pixels.size(), QSize(c.w, c.h)) << c.askW << "x" << c.askH;
    }
}

TEST(ImageDecode, OrientationComesFromExifAndNonsenseReadsAsUp) {
    struct Case {
        quint16 value;
        quint32 nextIfd;
        bool bigEndian;
        ImageOrientation expected;
    };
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
        QString error;
        const Image image =
            Image::fromData(jpegOf(picture, exifSegment(c.value, c.nextIfd, c.bigEndian)), &error);
        ASSERT_FALSE(image.isNull()) << error.toStdString();
        EXPECT_EQ(image.orientation(), c.expected) << "EXIF value " << c.value << " next IFD " << c.nextIfd;
    }
}

TEST(ImageDecode, ExifWrittenOnSaveReadsBack) {
    ExifMetadata::Fields fields{QDateTime(QDate(2026, 12, 12), QTime(13, 22, 8)),
                                QStringLiteral("Plumeo 3.05"),
                                QStringLiteral("Plumeo effect=vsepia seed=42")};
    const QByteArray jpeg = jpegOf(gradientPicture(16, 16), ExifMetadata::app1Segment(fields));
    int orientation = -1;
    const ExifMetadata::Fields read = ExifMetadata::read(jpeg, &orientation);
    EXPECT_EQ(orientation, 1);
    EXPECT_EQ(read.software, fields.software);
    EXPECT_EQ(read.description, fields.description);
    EXPECT_EQ(read.date, fields.date);
    EXPECT_FALSE(Image::fromData(jpeg, nullptr).pixels().isNull());
}

// Every broken file gets a reason and no picture: never a crash, a hang or grey-filled pixels.
TEST(ImageDecode, RefusesBrokenAndHostileFilesWithAReason) {
    const QByteArray good = jpegOf(gradientPicture(64, 48));
    const QByteArray progressive = turbo(gradientPicture(64, 48), TJPF_RGBA, TJSAMP_420, TJFLAG_PROGRESSIVE);

    // A frame header claiming 46000 x 46000 pixels.
    QByteArray huge = good;
    const qsizetype sof = huge.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    for (int i : {5, 7}) huge[sof + i] = char(0xB3), huge[sof + i + 1] = char(0xB0);

    // Hundreds of copies of the last scan: a "scan bomb".
    QByteArray bomb = progressive;
    const qsizetype lastScan = bomb.lastIndexOf(QByteArray("\xFF\xDA", 2));
    const QByteArray scan = bomb.mid(lastScan, bomb.size() - 2 - lastScan);
    bomb.chop(2);
    for (int i = 0; i < 300; ++i) bomb += scan;
    bomb += QByteArray("\xFF\xD9", 2);

    QByteArray noise(4096, 0);
    QRandomGenerator rng(7);
    for (char& c : noise) c = char(rng.bounded(256));
    QByteArray noisyJpeg = QByteArray("\xFF\xD8\xFF", 3) + noise;

    const QByteArray png = encodeWithQt(gradientPicture(64, 48), "PNG");
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"random bytes", noise},
        {"random bytes after a JPEG start", noisyJpeg},
        {"header of 46000x46000", huge},
        {"scan bomb", bomb},
        {"PNG cut in half", png.left(png.size() / 2)},
    };
    for (qsizetype cut : {qsizetype(4), qsizetype(20), qsizetype(200), good.size() / 2, good.size() - 3})
        cases.push_back({"JPEG truncated", good.left(cut)});
    for (qsizetype cut : {progressive.size() / 3, progressive.size() - 3})
        cases.push_back({"progressive JPEG truncated", progressive.left(cut)});

    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const Image image = Image::fromFile(writeFile(dir, QStringLiteral("bad.jpg"), c.bytes), &error);
        if (!image.isNull()) {
            error.clear();
            EXPECT_TRUE(image.pixels(0, 0, &error).isNull());
            EXPECT_TRUE(image.pixels(10, 10, &error).isNull());
        }
        EXPECT_FALSE(error.isEmpty());
    }
    QString error;
    EXPECT_TRUE(Image::fromFile(dir.filePath(QStringLiteral("missing.jpg")), &error).isNull());
    EXPECT_FALSE(error.isEmpty());
}
