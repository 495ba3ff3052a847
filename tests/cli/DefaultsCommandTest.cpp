// `plumeo-cli defaults`, run as a user would, on a settings file of the test's own.
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct Outcome {
    int status;
    QString out, err;
};

class DefaultsCommand : public ::testing::Test {
protected:
    Outcome cli(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(PLUMEO_CLI), QStringList{"defaults", "--defaults", path_} + args);
        EXPECT_TRUE(p.waitForFinished(30000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    QVariant stored(const QString& key) {
        UserDefaults d(path_);
        d.load();
        return d.objectForKey(key);
    }
    QTemporaryDir dir_;
    QString path_ = dir_.filePath("Preferences.plist");
};

TEST_F(DefaultsCommand, WriteStoresTypedValuesThatReadBack) {
    struct Case {
        QStringList write;
        QVariant stored;
        QString printed;
    };
    const std::vector<Case> cases = {
        {{"k", "hello world"}, QStringLiteral("hello world"), "hello world\n"},
        {{"k", "-string", "-5"}, QStringLiteral("-5"), "-5\n"},
        {{"k", "-bool", "YES"}, true, "1\n"},
        {{"k", "-bool", "false"}, false, "0\n"},
        {{"k", "-int", "-42"}, qint64(-42), "-42\n"},
        {{"k", "-float", "0.25"}, 0.25, "0.25\n"},
        {{QStringLiteral("clé"), "été"}, QStringLiteral("été"), "été\n"},
    };
    for (const Case& c : cases) {
        const Outcome w = cli(QStringList{"write"} + c.write);
        EXPECT_EQ(w.status, 0) << w.err.toStdString();
        const QString key = c.write[0];
        EXPECT_EQ(stored(key), c.stored) << c.write.join(' ').toStdString();
        EXPECT_EQ(stored(key).typeId(), c.stored.typeId());
        const Outcome r = cli({"read", key});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.printed);
    }
}

TEST_F(DefaultsCommand, ReadAllAndDelete) {
    cli({"write", "a", "-int", "1"});
    cli({"write", "b", "x"});
    const Outcome all = cli({"read"});
    EXPECT_EQ(all.status, 0);
    EXPECT_TRUE(all.out.contains("<key>a</key>") && all.out.contains("<key>b</key>"))
        << all.out.toStdString();
    EXPECT_EQ(cli({"delete", "a"}).status, 0);
    EXPECT_FALSE(stored("a").isValid());
    EXPECT_EQ(stored("b"), QVariant("x"));
}

TEST_F(DefaultsCommand, MissingKeyIsOneLineAndStatusOne) {
    for (const QStringList& args : {QStringList{"read", "nope"}, QStringList{"delete", "nope"}}) {
        const Outcome r = cli(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "plumeo-cli defaults: the key 'nope' is not set\n");
    }
}

TEST_F(DefaultsCommand, UsageErrorsAreStatusTwoAndChangeNothing) {
    const std::vector<QStringList> cases = {
        {},
        {"frobnicate"},
        {"write", "k"},
        {"write", "k", "-bool", "maybe"},
        {"write", "k", "-bool"},
        {"write", "k", "-int", "1.5"},
        {"write", "k", "-float", "inf"},
        {"write", "k", "-date", "x"},
        {"write", "", "v"},
        {"read", "a", "b"},
        {"delete"},
    };
    for (const QStringList& args : cases) {
        const Outcome r = cli(args);
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("Try 'plumeo-cli defaults --help'")) << r.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(path_));
    const Outcome help = cli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: plumeo-cli defaults"));
}

TEST_F(DefaultsCommand, UnreadableSettingsFileIsNeverOverwritten) {
    {
        QFile f(path_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<plist><dict><key>a</key>");
    }
    const Outcome w = cli({"write", "k", "v"});
    EXPECT_EQ(w.status, 1);
    EXPECT_TRUE(w.err.startsWith("plumeo-cli defaults: cannot read the settings file"))
        << w.err.toStdString();
    EXPECT_EQ(cli({"read", "k"}).status, 1);
    QFile f(path_);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "<plist><dict><key>a</key>");
}

}  // namespace
