// plumeo-cli process, run as a program: exit statuses, album files, reports, settings and options.
#include "Fixtures.h"
#include "TestSupport.h"
#include "platform/ExifMetadata.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

// Runs the built plumeo-cli process command as a child, with HOME and XDG_CONFIG_HOME pointed into
// a temporary directory. It feeds in pictures made in a second temporary directory and checks exit
// statuses, album contents, the JSON-lines report, EXIF fields, and how a settings file and
// command-line options combine. The fixture's cli() launches a run and collects its status and
// output. write(), photo() and qtFile() create the inputs; albumFiles() lists what was saved;
// report() parses the report one JSON object per line. The tests show status 0 when every input
// succeeds, 1 when some fail, and 2 for a usage error that writes nothing.
struct CliRun {
    int status = -1;
    QString out, err;
};

class ProcessCommand : public ::testing::Test {
protected:
    // Waits up to 120 seconds. A timeout is recorded as a failure, but the test still goes on with
    // what the process returned.
    CliRun cli(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());  // never the real settings or album
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(PLUMEO_CLI), args);
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    // Returns the path even if the open failed; that failure shows only through the EXPECT.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Hidden files are listed too, so a leftover dot-named temporary file would raise the count
    // that the tests compare with the number of good inputs.
    QStringList albumFiles(const QString& album) const {
        return QDir(album).entryList({QStringLiteral("*")}, QDir::Files | QDir::Hidden, QDir::Name);
    }
    // A missing report gives no rows. Blank lines are skipped, so a trailing newline adds no row.
    // A line that does not parse as JSON becomes an empty object, which then fails the key checks.
    static std::vector<QJsonObject> report(const QString& path) {
        QFile f(path);
        std::vector<QJsonObject> rows;
        if (!f.open(QIODevice::ReadOnly)) return rows;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.isEmpty()) rows.push_back(QJsonDocument::fromJson(line).object());
        return rows;
    }
    // Encodes gradientPicture as JPEG with exifSegment built from exif, which is 1 unless a caller
    // passes another value.
    QString photo(const QString& name, int w, int h, int exif = 1) {
        return write(name, jpegOf(gradientPicture(w, h), exifSegment(quint16(exif))));
    }
    // Encodes with any image format Qt can write; a format Qt cannot write is flagged by the
    // EXPECT, and the empty result is still written.
    QString qtFile(const QString& name, const QImage& image, const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&buffer, format));
        return write(name, bytes);
    }

    QTemporaryDir home, dir;
};

}  // namespace

TEST_F(ProcessCommand, SavesGoodPicturesReportsBadOnesAndExitsOne) {
    const QString album = dir.filePath(QStringLiteral("album"));
    const QString reportPath = dir.filePath(QStringLiteral("report.jsonl"));
    const QByteArray jpeg = jpegOf(gradientPicture(200, 200));
    QByteArray bmp;
    {
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        gradientPicture(801, 801).convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP");
    }
    const QString fifo = dir.filePath(QStringLiteral("fifo.jpg"));
    // A FIFO named like a JPEG but not a regular file; it must be reported as one failure like the
    // other bad inputs.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Input {
        QString path;
        bool good;
        QSize saved = {};  // of a good one
    };
    // Expected sizes come out upright, with the longer side capped at 801. a.jpg is 1600×1200 with
    // EXIF 6, so it turns a quarter turn to 1200×1600 and scales by 801/1600 to 601×801 (600.75
    // rounded). p.png, 1000×500, becomes 801×401 (400.5 rounded up). The smaller pictures keep
    // their size, and the directory path is itself a bad input.
    const std::vector<Input> inputs = {
        {photo(QStringLiteral("a.jpg"), 1600, 1200, 6), true, {601, 801}},  // upright
        {write(QStringLiteral("cut.jpg"), jpeg.left(jpeg.size() / 2)), false},
        {photo(QStringLiteral("b.jpg"), 300, 200), true, {300, 200}},
        {dir.filePath(QStringLiteral("missing.jpg")), false},
        {write(QStringLiteral("gif.jpg"),
               QByteArray::fromBase64("R0lGODlhAQABAIAAAP///wAAACwAAAAAAQABAAACAkQBADs=")),
         false},
        {qtFile(QStringLiteral("text.xpm"), gradientPicture(4, 4), "XPM"), false},
        {write(QStringLiteral("cut.bmp"), bmp.left(bmp.size() / 3)), false},
        {fifo, false},
        {dir.path(), false},
        {photo(QStringLiteral("one.jpg"), 1, 1), true, {1, 1}},
        {qtFile(QStringLiteral("one.png"), gradientPicture(1, 1), "PNG"), true, {1, 1}},
        {qtFile(QStringLiteral("p.png"), gradientPicture(1000, 500), "PNG"), true, {801, 401}},
    };
    // Two jobs, so good and bad inputs are handled side by side, with every path in a single run.
    QStringList args{"process", "--album", album, "--quiet", "--jobs", "2", "--report", reportPath};
    for (const Input& input : inputs) args << input.path;
    const CliRun run = cli(args);
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    // One line per failure, naming the file.
    const QStringList errors = run.err.split(u'\n', Qt::SkipEmptyParts);
    int good = 0;
    for (const Input& input : inputs) {
        good += input.good;
        // Each bad input must appear in exactly one stderr line that begins with its path and ":
        // ", and each good input in none.
        EXPECT_EQ(errors.filter(input.path + QStringLiteral(": ")).size(), input.good ? 0 : 1)
            << input.path.toStdString() << "\n"
            << run.err.toStdString();
    }
    EXPECT_EQ(errors.size(), int(inputs.size()) - good) << run.err.toStdString();
    EXPECT_EQ(albumFiles(album).size(), good);  // nothing written for the failures, no temporary files

    const auto rows = report(reportPath);
    // One report row per input, failures included.
    ASSERT_EQ(rows.size(), inputs.size());
    int ok = 0;
    for (const QJsonObject& row : rows) {
        // These keys appear in every row, whether ok or not.
        for (const char* key : {"input", "output", "ok", "width", "height", "effect", "seed", "screen",
                                "vignette", "vignetteAlpha", "matrix", "ms"})
            EXPECT_TRUE(row.contains(QLatin1String(key))) << key;
        if (!row[QStringLiteral("ok")].toBool()) {
            EXPECT_FALSE(row[QStringLiteral("error")].toString().isEmpty());
            continue;
        }
        ++ok;
        EXPECT_EQ(row[QStringLiteral("matrix")].toArray().size(), 20);
        const QImage saved(row[QStringLiteral("output")].toString());
        EXPECT_EQ(saved.size(),
                  QSize(row[QStringLiteral("width")].toInt(), row[QStringLiteral("height")].toInt()));
        // Rows are matched to inputs by path, since with two jobs their order is not fixed.
        for (const Input& input : inputs)
            if (row[QStringLiteral("input")].toString() == input.path) {
                EXPECT_EQ(saved.size(), input.saved) << input.path.toStdString();
            }
    }
    EXPECT_EQ(ok, good);
}

TEST_F(ProcessCommand, UsageErrorsExitTwoAndWriteNothing) {
    const QString album = dir.filePath(QStringLiteral("album"));
    const QString picture = photo(QStringLiteral("p.jpg"), 64, 48);
    QFile original(picture);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    // The same picture under other names: a hard link, a symbolic link, a longer spelling.
    const QString hardLink = dir.filePath(QStringLiteral("hard.jpg"));
    const QString symLink = dir.filePath(QStringLiteral("sym.jpg"));
    ASSERT_TRUE(QFile::link(picture, symLink));
    ASSERT_EQ(::link(QFile::encodeName(picture).constData(), QFile::encodeName(hardLink).constData()), 0);
    // Names p.jpg through the album directory, which is never created by these runs.
    const QString spelled = dir.filePath(QStringLiteral("album/../p.jpg"));
    // The last report cases all give the report a path that names an input: the same path twice, a
    // hard link, a symbolic link, or a path spelled through another directory. Each must be
    // refused with status 2, so the photo is never overwritten by a report.
    const QList<QStringList> cases = {
        {"process"},
        {"process", "--album", album, "--bogus", picture},
        {"process", "--album", album, "--effect", "sparkle", picture},
        {"process", "--album", album, "--jobs", "0", picture},
        {"process", "--album", album, "--max-size", "big", picture},
        {"process", "--album", album, "--quality", "101", picture},
        {"process", "--album", album, "--seed", "-1", picture},
        {"process", "--album", album, picture, "--report"},
        {"process", "--album", album, "--report", picture, picture},
        {"process", "--album", album, "--report=" + hardLink, picture},
        {"process", "--album", album, "--report", symLink, picture},
        {"process", "--album", album, "--report", picture, spelled},
        {"frobnicate"},
        {},
    };
    for (const QStringList& args : cases) {
        const CliRun run = cli(args);
        EXPECT_EQ(run.status, 2) << args.join(u' ').toStdString();
        EXPECT_FALSE(run.err.isEmpty());
    }
    EXPECT_FALSE(QDir(album).exists());
    // Reopened so reading starts from the beginning of the file again.
    original.close();
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), bytes);  // the photo untouched
    const CliRun help = cli({"process", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--max-size")));
}

TEST_F(ProcessCommand, ASeedGivesTheSamePictureWhateverTheNumberOfJobs) {
    QStringList inputs;
    for (int i = 0; i < 4; ++i)
        inputs << photo(QStringLiteral("in%1.jpg").arg(i), 320 + 16 * i, 240, i % 2 ? 6 : 1);
    QList<QStringList> results;
    for (const char* jobs : {"1", "2"}) {
        const QString album = dir.filePath(QStringLiteral("album%1").arg(QLatin1String(jobs)));
        const QString reportPath = album + QStringLiteral(".jsonl");
        const CliRun run = cli(QStringList{"process", "--quiet", "--seed", "77", "--jobs", jobs, "--album",
                                           album, "--report", reportPath} +
                               inputs);
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        QStringList digests;
        // With two jobs the row order can vary, so each digest carries its input path and the list
        // is sorted before the runs are compared.
        for (const QJsonObject& row : report(reportPath)) {
            EXPECT_EQ(row[QStringLiteral("seed")].toInteger(), 77);
            const QImage saved(row[QStringLiteral("output")].toString());
            // Hashes the decoded pixels rather than the file bytes.
            digests << row[QStringLiteral("input")].toString() + QStringLiteral(" ") +
                           QString::number(qHashBits(saved.constBits(), size_t(saved.sizeInBytes())));
        }
        digests.sort();
        results << digests;
    }
    EXPECT_EQ(results[0], results[1]);
}

TEST_F(ProcessCommand, OptionsActThroughTheSettingsAndOverrideTheFile) {
    const QString settings = dir.filePath(QStringLiteral("Preferences.plist"));
    UserDefaults file(settings);
    // The file turns square mode on and the vignette off; the first run relies on both, and the
    // second overrides both with options.
    file.setObject(true, QStringLiteral("rect_mode_preference"));
    file.setObject(false, QStringLiteral("vignetting_preference"));
    ASSERT_TRUE(file.synchronize());
    const QString picture = photo(QStringLiteral("wide.jpg"), 400, 200);
    const QString album = dir.filePath(QStringLiteral("album"));

    // The report is removed before each run, so rows.front() always comes from that run.
    auto runWith = [&](const QStringList& extra) {
        const QString reportPath = dir.filePath(QStringLiteral("r.jsonl"));
        QFile::remove(reportPath);
        const CliRun run = cli(QStringList{"process", "--quiet", "--defaults", settings, "--album", album,
                                           "--report", reportPath} +
                               extra + QStringList{picture});
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        const auto rows = report(reportPath);
        return rows.empty() ? QJsonObject() : rows.front();
    };
    QJsonObject row = runWith({"--effect", "none"});
    // A 400×200 input cropped square by the settings file gives 200×200.
    EXPECT_EQ(row[QStringLiteral("width")].toInt(), 200);  // square, from the settings file
    // With the vignette off, the row's vignette field is null.
    EXPECT_TRUE(row[QStringLiteral("vignette")].isNull());
    EXPECT_EQ(row[QStringLiteral("effect")].toString(), QStringLiteral("none"));

    // Options override the file: with no square and a maximum of 300, 400×200 scales to 300×150.
    row = runWith({"--no-square", "--vignette", "--effect", "hcbw", "--max-size", "300"});
    EXPECT_EQ(row[QStringLiteral("width")].toInt(), 300);
    EXPECT_EQ(row[QStringLiteral("height")].toInt(), 150);
    EXPECT_EQ(row[QStringLiteral("vignette")].toString(), QStringLiteral("shadowmask2h"));
    EXPECT_EQ(row[QStringLiteral("effect")].toString(), QStringLiteral("hcbw"));

    // The file itself is unchanged by the options.
    UserDefaults reread(settings);
    // Reading the file back shows the options were used for the run only and never written into
    // it.
    ASSERT_TRUE(reread.load());
    EXPECT_TRUE(reread.boolForKey(QStringLiteral("rect_mode_preference")));
}

TEST_F(ProcessCommand, AlbumPicturesCarryEffectSeedAndUprightOrientation) {
    const QString album = dir.filePath(QStringLiteral("album"));
    const CliRun run = cli({"process", "--quiet", "--seed", "5", "--effect", "vsepia", "--album", album,
                            photo(QStringLiteral("o6.jpg"), 400, 300, 6)});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList files = albumFiles(album);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].startsWith(QStringLiteral("Plumeo_")));
    QFile f(QDir(album).filePath(files[0]));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    int orientation = 0;
    const ExifMetadata::Fields fields = ExifMetadata::read(f.readAll(), &orientation);
    EXPECT_EQ(orientation, 1);
    EXPECT_EQ(fields.software, QStringLiteral("Plumeo 3.05"));
    EXPECT_EQ(fields.description, QStringLiteral("Plumeo effect=vsepia seed=5"));
    EXPECT_EQ(QImage(f.fileName()).size(), QSize(300, 400));
}

// A quality the settings file cannot give (not a number, or outside 1..100) is said in one line, and the
// picture is saved at the default quality, exactly as with --quality 90.
TEST_F(ProcessCommand, UnusableQualitySettingsGiveTheDefaultWithOneWarning) {
    const QString picture = photo(QStringLiteral("q.jpg"), 96, 64);
    const QString settings = dir.filePath(QStringLiteral("Preferences.plist"));
    // Rewrites Preferences.plist in dir, the same file as settings; an empty qualityElement leaves
    // the quality key out. The album is removed first, so the only file in it comes from this run.
    // Returns a hash of the decoded pixels and hands stderr back through err.
    auto savedPixels = [&](const QStringList& extra, const QByteArray& qualityElement, QString* err) {
        write(QStringLiteral("Preferences.plist"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" +
                  (qualityElement.isEmpty() ? QByteArray()
                                            : "<key>jpeg_quality_preference</key>" + qualityElement) +
                  "</dict></plist>");
        const QString album = dir.filePath(QStringLiteral("album"));
        QDir(album).removeRecursively();
        const CliRun run = cli(QStringList{"process", "--quiet", "--seed", "3", "--effect", "none",
                                           "--defaults", settings, "--album", album} +
                               extra + QStringList{picture});
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        *err = run.err;
        const QStringList files = albumFiles(album);
        const QImage saved(files.isEmpty() ? QString() : QDir(album).filePath(files.first()));
        return qHashBits(saved.constBits(), size_t(saved.sizeInBytes()));
    };
    QString err;
    // The baseline is the explicit --quality 90, with no quality key in the file.
    const size_t atDefault = savedPixels({"--quality", "90"}, {}, &err);
    // A file quality of 1 must give different pixels from 90, showing the setting reaches the
    // encoder, and it must produce no warning.
    EXPECT_NE(savedPixels({}, "<integer>1</integer>", &err), atDefault) << "the quality shows in the pixels";
    EXPECT_EQ(err, QString());

    struct Case {
        QByteArray element;
        QString says;
    };
    // Each row gives the warning text expected. A real of 1e300 is quoted back as '1e+300', while
    // strings are quoted as written.
    const std::vector<Case> cases = {
        {"<real>nan</real>", "jpeg_quality_preference: 'nan'"},
        {"<real>inf</real>", "jpeg_quality_preference: 'inf'"},
        {"<real>1e300</real>", "jpeg_quality_preference: '1e+300'"},
        {"<integer>0</integer>", "jpeg_quality_preference: '0'"},
        {"<integer>101</integer>", "jpeg_quality_preference: '101'"},
        {"<string>best</string>", "jpeg_quality_preference: 'best'"},
        {"<string>99999999999999999999</string>", "jpeg_quality_preference: '99999999999999999999'"},
        // Refused by the property-list reader: the whole file is set aside for this run.
        {"<integer>99999999999999999999</integer>", "does not fit in 64 bits"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(savedPixels({}, c.element, &err), atDefault) << c.element.toStdString();
        // Exactly one newline on stderr means the problem is reported in one line and only once.
        EXPECT_EQ(err.count(u'\n'), 1) << err.toStdString();
        EXPECT_TRUE(err.startsWith(QStringLiteral("plumeo-cli: ")) && err.contains(c.says))
            << err.toStdString();
    }
}
