// plumeo-settings-preview run as a user would: a screenshot of the window, the table as JSON, the
// warnings a settings author needs, and status 1 for a list that shows nothing.
#include <gtest/gtest.h>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Exit status, standard error read as UTF-8, and standard output kept as raw bytes for byte-exact
// comparison.
struct Outcome {
    int status;
    QString err;
    QByteArray out;
};

// Runs the preview tool at PLUMEO_PREVIEW with the caller's environment plus XDG_RUNTIME_DIR. The
// static folder is made on first call and reused by every run until the test process exits.
Outcome preview(const QStringList& args) {
    static QTemporaryDir runtime;  // Qt warns on every start without a runtime folder
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PLUMEO_PREVIEW), args);
    // Waits up to 120 s; a timeout records a failure but still returns whatever status and output
    // are available.
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError()), p.readAllStandardOutput()};
}

// Path of a list among the app's sample settings bundles under PLUMEO_PREFERENCES_DATA.
QString bundle(const char* name) { return QStringLiteral(PLUMEO_PREFERENCES_DATA "/") + QLatin1String(name); }

// A failed open returns only from this helper, so the calling test goes on and fails later on the
// missing or stale file; the QFile destructor closes and flushes the file.
void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A settings list whose top-level dictionary holds `body`.
QByteArray plist(const QByteArray& body) {
    return "<plist version=\"1.0\"><dict>" + body + "</dict></plist>";
}

// A switch row with title "Row i" and key "ki", e.g. toggle(3) gives title "Row 3" and key "k3".
QByteArray toggle(int i) {
    return "<dict><key>Type</key><string>PSToggleSwitchSpecifier</string><key>Title</key><string>Row " +
           QByteArray::number(i) + "</string><key>Key</key><string>k" + QByteArray::number(i) +
           "</string></dict>";
}

TEST(SettingsPreview, ScreenshotIsTheWindowAsAUserSeesIt) {
    QTemporaryDir dir;
    QByteArray rows;  // far taller than the window: the picture stays the window's size
    // 3000 rows ensure the table scrolls far past the window, yet the picture must stay 320x480.
    for (int i = 0; i < 3000; ++i) rows += toggle(i);
    write(dir.filePath("big.plist"), plist("<key>PreferenceSpecifiers</key><array>" + rows + "</array>"));
    // Runs once with no list path argument and once with the big list; both must give the same
    // window-sized picture.
    for (const QStringList& list : {QStringList{}, QStringList{dir.filePath("big.plist")}}) {
        SCOPED_TRACE(list.join("").toStdString());
        const QString png = dir.filePath("settings.png");
        // Removed first so a picture left by the previous pass cannot satisfy the checks.
        QFile::remove(png);
        const Outcome run =
            preview(QStringList{"--defaults", dir.filePath("none.plist"), "--screenshot", png} + list);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(run.err, "");
        const QImage image(png);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(320, 480));
        EXPECT_EQ(image.pixelColor(4, 300), QColor(0xc5, 0xcc, 0xd4)) << "the table is drawn";
        EXPECT_EQ(image.pixelColor(100, 120), QColor(Qt::white)) << "a row is drawn";
    }
}

TEST(SettingsPreview, DumpIsTheTableInReadingOrder) {
    QTemporaryDir dir;
    const Outcome run =
        preview({"--defaults", dir.filePath("none.plist"), "--dump", bundle("news-reader.plist")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    QFile want(bundle("news-reader.dump.json"));
    ASSERT_TRUE(want.open(QIODevice::ReadOnly));
    // The dump must match the stored JSON byte for byte, so any change in key order, spacing or
    // rows fails.
    EXPECT_EQ(run.out.toStdString(), want.readAll().toStdString());
}

// Lists shaped like real settings bundles: footers under "FooterText", choices filled in at run time.
TEST(SettingsPreview, DumpOfSettingsBundlesShowsFootersAndRunTimeChoiceRows) {
    // One sample bundle per case, with the footers expected from each section in order and the one
    // multi-value row that has neither "Titles" nor "Values".
    struct Case {
        const char* file;
        QStringList footers;
        int section, row;  // the multi-value row without "Titles" and "Values"
        QString title, key;
        QJsonValue value;  // what it shows with the settings file below
    };
    const std::vector<Case> cases = {
        {"news-reader.plist",
         {"Articles you open are kept for reading offline.", "© 2024 Example News"},
         0,
         2,
         "Edition",
         "edition",
         "us"},
        {"podcast-player.plist",
         {"Played episodes older than this are removed from the device.",
          "The output list is filled in when the app finds a speaker."},
         1,
         1,
         "Output",
         "output_device",
         "Kitchen"},
        {"fitness-tracker.plist",
         {"Used for distances and weights everywhere in the app.",
          "Location is only used while a workout is running."},
         0,
         1,
         "Heart-Rate Zones",
         "hr_zone_source",
         "auto"},
    };
    QTemporaryDir dir;
    // Only output_device is stored, so only the podcast case's value comes from this file.
    write(dir.filePath("settings.plist"), plist("<key>output_device</key><string>Kitchen</string>"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Outcome run = preview({"--defaults", dir.filePath("settings.plist"), "--dump", bundle(c.file)});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        QJsonParseError error;
        // If the output is not JSON, "sections" reads as an empty array; the parse error is
        // checked on the next line.
        const QJsonArray sections = QJsonDocument::fromJson(run.out, &error)["sections"].toArray();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        QStringList footers;
        for (const QJsonValue& s : sections) footers << s["footer"].toString();
        EXPECT_EQ(footers, c.footers);
        // Indexing past the end of the arrays yields an undefined value, so a missing row fails
        // the checks below instead of crashing.
        const QJsonValue row = sections[c.section]["rows"][c.row];
        EXPECT_EQ(row["type"].toString(), "PSMultiValueSpecifier");
        EXPECT_EQ(row["title"].toString(), c.title);
        EXPECT_EQ(row["key"].toString(), c.key);
        // On a mismatch the whole row is printed as JSON.
        EXPECT_TRUE(row["value"] == c.value) << QJsonDocument(row.toObject()).toJson().toStdString();
    }
}

TEST(SettingsPreview, WarnsTheAuthorWithoutVerboseAndExitsOneWhenNothingIsShown) {
    const QByteArray segmentedWithoutValues =
        "<dict><key>Type</key><string>PSSegmentedControllSpecifier</string><key>Key</key><string>s</string>"
        "<key>Titles</key><array><string>a</string></array></dict>";
    struct Case {
        const char* name;
        QByteArray body;
        int status;
        QStringList lines;  // after "plumeo-settings-preview: "
    };
    // Entries are counted from 0 over the whole array, junk included: the string is entry 0, the
    // switch entry 1, and the segmented row entry 2, named with its key "s".
    const std::vector<Case> cases = {
        {"SkippedEntriesSayWhy",
         "<key>PreferenceSpecifiers</key><array><string>junk</string>" + toggle(1) + segmentedWithoutValues +
             "</array>",
         0,
         {"list.plist: entry 0 is not a dictionary; skipped",
          "list.plist: entry 2 (s) skipped: \"Titles\" and \"Values\" must both be lists"}},
        {"NotAList",
         "<key>PreferenceSpecifiers</key><string>rows</string>",
         1,
         {"list.plist: \"PreferenceSpecifiers\" is not a list; no rows shown",
          "list.plist has no usable \"PreferenceSpecifiers\"; nothing to show"}},
        {"Missing",
         "<key>Title</key><string>Settings</string>",
         1,
         {"list.plist: there is no \"PreferenceSpecifiers\"; no rows shown",
          "list.plist has no usable \"PreferenceSpecifiers\"; nothing to show"}},
        {"Empty",
         "<key>PreferenceSpecifiers</key><array/>",
         1,
         {"list.plist has no usable \"PreferenceSpecifiers\"; nothing to show"}},
        {"NothingUsable",
         "<key>PreferenceSpecifiers</key><array><integer>7</integer></array>",
         1,
         {"list.plist: entry 0 is not a dictionary; skipped",
          "list.plist has no usable \"PreferenceSpecifiers\"; nothing to show"}},
    };
    QTemporaryDir dir;
    const QString list = dir.filePath("list.plist");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(list, plist(c.body));
        QStringList want;
        for (const QString& line : c.lines) want << "plumeo-settings-preview: " + line;
        // Every case runs in both modes: the same warnings, and the same status, come with no
        // verbose flag in either.
        for (const QStringList& mode :
             {QStringList{"--dump"}, QStringList{"--screenshot", dir.filePath("x.png")}}) {
            SCOPED_TRACE(mode.first().toStdString());
            const Outcome run =
                preview(QStringList{"--defaults", dir.filePath("none.plist")} + mode + QStringList{list});
            EXPECT_EQ(run.status, c.status);
            // Empty parts are dropped so the trailing newline does not count; the lines must match
            // exactly and in order.
            EXPECT_EQ(run.err.split('\n', Qt::SkipEmptyParts), want);
            if (c.status) {
                // A status of 1 means no JSON is printed at all.
                EXPECT_EQ(run.out, "") << "nothing dumped for a list that shows nothing";
            }
        }
    }
}

TEST(SettingsPreview, HelpExplainsTheDump) {
    // Help text goes to standard output, not standard error.
    const Outcome run = preview({"--help"});
    EXPECT_EQ(run.status, 0);
    const QString help = QString::fromUtf8(run.out);
    EXPECT_TRUE(help.contains("--dump")) << help.toStdString();
    EXPECT_TRUE(help.contains("JSON"));
    EXPECT_TRUE(help.contains("\"footer\""));
}

TEST(SettingsPreview, UnreadableListSaysSoOnceAndExitsOne) {
    QTemporaryDir dir;
    const QString list = dir.filePath("bad.plist");
    write(list, "<plist><dict>");
    // A truncated list and a missing one both end with status 1 and exactly one line on standard
    // error.
    for (const QString& path : {list, dir.filePath("missing.plist")}) {
        const Outcome run =
            preview({"--defaults", dir.filePath("none.plist"), "--screenshot", dir.filePath("x.png"), path});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith("plumeo-settings-preview: cannot read the settings list"))
            << run.err.toStdString();
    }
}

TEST(SettingsPreview, UnreadableSettingsFileStartsOnDefaultsAndSaysSoOnce) {
    QTemporaryDir dir;
    const QString settings = dir.filePath("Preferences.plist");
    write(settings, "garbage");
    // No list argument is given; the unreadable settings file still gives status 0, with a single
    // warning.
    const Outcome run = preview({"--defaults", settings, "--screenshot", dir.filePath("x.png")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("showing the defaults"));
    QFile again(settings);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // The file is read back after the run to show the tool left its bytes unchanged.
    EXPECT_EQ(again.readAll(), "garbage") << "looking never rewrites the settings file";
}

}  // namespace
