// plumeo-settings-preview run as a user would: a screenshot of a list that reads, and one clear line
// with exit status 1 for one that does not.
#include <gtest/gtest.h>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct Outcome {
    int status;
    QString err;
};

Outcome preview(const QStringList& args) {
    static QTemporaryDir runtime;  // Qt warns on every start without a runtime folder
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PLUMEO_PREVIEW), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
}

TEST(SettingsPreview, ScreenshotOfTheAppsListShowsTheWholeTable) {
    QTemporaryDir dir;
    const QString png = dir.filePath("settings.png");
    const Outcome run = preview({"--defaults", dir.filePath("none.plist"), "--screenshot", png});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, "");
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 320);
    EXPECT_GT(image.height(), 480) << "taller than the window: every row is in the picture";
}

TEST(SettingsPreview, UnreadableListSaysSoOnceAndExitsOne) {
    QTemporaryDir dir;
    const QString list = dir.filePath("bad.plist");
    QFile f(list);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<plist><dict>");
    f.close();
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
    QFile f(settings);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("garbage");
    f.close();
    const Outcome run = preview({"--defaults", settings, "--screenshot", dir.filePath("x.png")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("showing the defaults"));
    QFile again(settings);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), "garbage") << "looking never rewrites the settings file";
}

}  // namespace
