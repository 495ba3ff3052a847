// JpegCheck: complete JPEGs pass with their size; truncated, hostile and foreign files are refused
// with a reason, a scan bomb among them.
#include "TestUploads.h"
#include "devserver/JpegCheck.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <vector>

TEST(JpegCheck, PassesCompleteJpegsWithTheirSize) {
    const QByteArray baseline = TestUploads::jpeg(320, 240);
    const auto p = JpegCheck::checkBytes(baseline);
    ASSERT_TRUE(p) << p.error().toStdString();
    EXPECT_EQ(p->width, 320);
    EXPECT_EQ(p->height, 240);

    // With 4 scans, scanBomb adds no repeated scans, so this is just its four-scan progressive
    // script.
    const QByteArray progressive = TestUploads::scanBomb(64, 4);  // a plain progressive file
    const auto q = JpegCheck::checkBytes(progressive);
    ASSERT_TRUE(q) << q.error().toStdString();
    EXPECT_EQ(q->width, 64);

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("a.jpg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(baseline);
    file.close();
    const auto f = JpegCheck::checkFile(file.fileName());
    ASSERT_TRUE(f) << f.error().toStdString();
    EXPECT_EQ(f->width, 320);
    const auto missing = JpegCheck::checkFile(dir.filePath(QStringLiteral("missing.jpg")));
    // A file that cannot be read is an IO error, not a refusal, which keeps it apart from bad
    // content.
    EXPECT_TRUE(missing.status().isIOError()) << missing.error().toStdString();
}

TEST(JpegCheck, RefusesTruncatedAndHostileFilesWithAReason) {
    const QByteArray good = TestUploads::jpeg(64, 48);
    const QByteArray progressive = TestUploads::scanBomb(64, 4);
    QByteArray huge = good;  // a frame header claiming 46000 x 46000 pixels
    // In a JPEG frame header, offsets 5 and 7 from the marker hold the two-byte height and width,
    // so both are overwritten.
    const qsizetype sof = huge.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    for (int i : {5, 7}) huge[sof + i] = char(0xB3), huge[sof + i + 1] = char(0xB0);
    QByteArray wide = progressive;  // progressive, 10000 x 10000: its coefficients alone need 300 MB
    // SOF2 is the progressive frame marker, so only the progressive file's size changes here.
    const qsizetype sof2 = wide.indexOf(QByteArray("\xFF\xC2", 2));
    ASSERT_GT(sof2, 0);
    for (int i : {5, 7}) wide[sof2 + i] = char(0x27), wide[sof2 + i + 1] = char(0x10);
    QByteArray png;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        // A valid picture in a format other than JPEG.
        QImage(8, 8, QImage::Format_RGB32).save(&b, "PNG");
    }
    struct Case {
        const char* name;
        QByteArray bytes;
        // nullptr: any non-empty reason will do.
        const char* reason;  // a part of the reason, when it matters
    };
    std::vector<Case> cases = {
        {"empty", {}, nullptr},
        {"PNG", png, nullptr},
        {"46000 x 46000", huge, "too large"},
        {"progressive, 10000 x 10000", wide, nullptr},
        {"a scan bomb", TestUploads::scanBomb(256, 3000), "too many scans"},
        {"no end marker", good.chopped(2), nullptr},
    };
    // The cuts run from inside the first marker to three bytes short of the end, so every stage of
    // the file is covered.
    for (qsizetype cut : {qsizetype(3), qsizetype(200), good.size() / 2, good.size() - 3})
        cases.push_back({"truncated", good.left(cut), nullptr});
    for (qsizetype cut : {progressive.size() / 3, progressive.size() - 3})
        cases.push_back({"progressive, truncated", progressive.left(cut), nullptr});
    for (const Case& c : cases) {
        const auto checked = JpegCheck::checkBytes(c.bytes);
        // Every case, whatever the damage, must be refused and must carry a message.
        EXPECT_TRUE(checked.status().isRefused()) << c.name;
        const QString& error = checked.error();
        EXPECT_FALSE(error.isEmpty()) << c.name;
        if (c.reason) {
            EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << c.name << ": " << error.toStdString();
        }
    }
}
