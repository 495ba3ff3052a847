// `plumeo-cli defaults`, run as a user would, on a settings file of the test's own.
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Runs the built plumeo-cli defaults command as a child process against a settings file in a
// per-test temporary directory, then checks its exit status, its output and what ends up in the
// file. Every test goes through cli(), which puts the defaults subcommand and --defaults with the
// fixture's path ahead of the given arguments. stored() then loads that same file with
// UserDefaults to see each value and its type as written. The tests show exit status 0 for
// success, 1 for a missing key or an unreadable file, and 2 for a usage error. The last test runs
// two shell loops at once against the one file.
struct Outcome {
    int status;
    QString out, err;
};

class DefaultsCommand : public ::testing::Test {
protected:
    // A timeout is recorded with EXPECT rather than aborting, so the test carries on with whatever
    // status and output the process gave.
    Outcome cli(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(PLUMEO_CLI), QStringList{"defaults", "--defaults", path_} + args);
        EXPECT_TRUE(p.waitForFinished(30000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    // A fresh UserDefaults is loaded on each call, so it reflects the file exactly as the last
    // command left it. An absent key comes back as an invalid QVariant, which ReadAllAndDelete
    // relies on.
    QVariant stored(const QString& key) {
        UserDefaults d(path_);
        EXPECT_TRUE(d.load());
        return d.objectForKey(key);
    }
    QTemporaryDir dir_;
    // Relies on dir_ being declared above it, since members are initialised in declaration order.
    // The file does not exist until a command writes it, which
    // UsageErrorsAreStatusTwoAndChangeNothing depends on.
    QString path_ = dir_.filePath("Preferences.plist");
};

TEST_F(DefaultsCommand, WriteStoresTypedValuesThatReadBack) {
    struct Case {
        QStringList write;
        QVariant stored;
        QString printed;
    };
    // Each row holds the arguments after write, the value and QVariant type expected in the file,
    // and what read prints. The -string row keeps "-5" a string even though it looks like a flag.
    // Booleans print as 1 or 0. The accented row checks UTF-8 in both the key and the value.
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
        // The key is always the first argument after write; the type flag and value follow it.
        const QString key = c.write[0];
        EXPECT_EQ(stored(key), c.stored) << c.write.join(' ').toStdString();
        // Comparing the values does not pin the stored type, so the type ids are compared too: the
        // -int row must store a qint64, not a string or a double.
        EXPECT_EQ(stored(key).typeId(), c.stored.typeId());
        const Outcome r = cli({"read", key});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.printed);
    }
}

TEST_F(DefaultsCommand, ReadAllAndDelete) {
    cli({"write", "a", "-int", "1"});
    cli({"write", "b", "x"});
    // With no key, read prints the whole file as property-list XML; only the two key elements are
    // checked.
    const Outcome all = cli({"read"});
    EXPECT_EQ(all.status, 0);
    EXPECT_TRUE(all.out.contains("<key>a</key>") && all.out.contains("<key>b</key>"))
        << all.out.toStdString();
    // Deleting a must leave b as it was.
    EXPECT_EQ(cli({"delete", "a"}).status, 0);
    EXPECT_FALSE(stored("a").isValid());
    EXPECT_EQ(stored("b"), QVariant("x"));
}

TEST_F(DefaultsCommand, MissingKeyIsOneLineAndStatusOne) {
    // Both read and delete use the same message and status for an unset key, and print nothing on
    // stdout.
    for (const QStringList& args : {QStringList{"read", "nope"}, QStringList{"delete", "nope"}}) {
        const Outcome r = cli(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "plumeo-cli defaults: the key 'nope' is not set\n");
    }
}

TEST_F(DefaultsCommand, UsageErrorsAreStatusTwoAndChangeNothing) {
    struct Case {
        QStringList args;
        QString says = {};  // part of the message, when it matters
    };
    // Covers a missing subcommand, an unknown one, a missing value, bad values for each type flag,
    // an empty key and wrong argument counts. The two -int overflows sit just past each end of the
    // signed 64-bit range.
    const std::vector<Case> cases = {
        {{}},
        {{"frobnicate"}},
        {{"write", "k"}},
        {{"write", "k", "-bool", "maybe"}},
        {{"write", "k", "-bool"}},
        {{"write", "k", "-int", "1.5"}},
        // Stored as any other number it would no longer be the one given.
        {{"write", "k", "-int", "99999999999999999999"}, "-int 99999999999999999999 does not fit in 64 bits"},
        {{"write", "k", "-int", "-9223372036854775809"}, "does not fit in 64 bits"},
        {{"write", "k", "-float", "inf"}},
        {{"write", "k", "-date", "x"}},
        {{"write", "", "v"}},
        {{"read", "a", "b"}},
        {{"delete"}},
    };
    for (const Case& c : cases) {
        const Outcome r = cli(c.args);
        EXPECT_EQ(r.status, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("Try 'plumeo-cli defaults --help'")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
    }
    // path_ starts absent, so its still being absent shows that none of the rejected commands
    // created or wrote the settings file.
    EXPECT_FALSE(QFile::exists(path_));
    const Outcome help = cli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: plumeo-cli defaults"));
}

TEST_F(DefaultsCommand, UnreadableSettingsFileIsNeverOverwritten) {
    // The first file stops partway through a dict; the second holds an integer past 64 bits inside
    // an array.
    const QList<QByteArray> unreadable = {
        "<plist><dict><key>a</key>",
        "<plist><array><integer>99999999999999999999</integer></array></plist>",
    };
    for (const QByteArray& bytes : unreadable) {
        {
            // Scoped so the file is closed and its bytes flushed before the command reads it.
            QFile f(path_);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        // The write must fail with status 1 rather than replace the file with one that holds only
        // k.
        const Outcome w = cli({"write", "k", "v"});
        EXPECT_EQ(w.status, 1);
        EXPECT_TRUE(w.err.startsWith("plumeo-cli defaults: cannot read the settings file"))
            << w.err.toStdString();
        EXPECT_EQ(cli({"read", "k"}).status, 1);
        QFile f(path_);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // A byte-for-byte match shows the file was never rewritten.
        EXPECT_EQ(f.readAll(), bytes);
    }
}

// A value that cannot be read (read as -1 and written back so, were it taken in) is said once and can
// be deleted; every other value stays readable and writable, and a write loses only that value.
TEST_F(DefaultsCommand, AValueThatCannotBeReadLosesOnlyItself) {
    const QByteArray file =
        "<plist><dict><key>big</key><integer>99999999999999999999</integer>"
        "<key>kept</key><string>yes</string><key>n</key><integer>3</integer></dict></plist>";
    const QString warning =
        QStringLiteral(
            "plumeo-cli defaults: %1: ignoring 'big': the integer 99999999999999999999 does "
            "not fit in 64 bits\n")
            .arg(path_);
    const auto reset = [&] {
        QFile f(path_);
        // Truncate lets every round start from exactly the same three-entry file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(file);
    };
    reset();
    const Outcome all = cli({"read"});
    EXPECT_EQ(all.status, 0);
    // The warning about big goes to stderr once per run, even when the read as a whole succeeds,
    // and big is left out of the printed dict.
    EXPECT_EQ(all.err, warning);
    EXPECT_TRUE(all.out.contains("<key>kept</key>") && all.out.contains("<key>n</key>"))
        << all.out.toStdString();
    EXPECT_FALSE(all.out.contains("big"));
    const Outcome one = cli({"read", "n"});
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.out, "3\n");
    const Outcome bad = cli({"read", "big"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, warning + "plumeo-cli defaults: the value of 'big' cannot be read\n");

    // Both changes rewrite the file. Delete removes big on purpose; write other drops it because
    // it was skipped on load. Either way kept and n survive, leaving 2 entries after the delete
    // and 3 (kept, n, other) after the write.
    for (const QStringList& change : {QStringList{"delete", "big"}, QStringList{"write", "other", "x"}}) {
        reset();
        const Outcome w = cli(change);
        EXPECT_EQ(w.status, 0) << w.err.toStdString();
        EXPECT_EQ(w.err, warning);
        UserDefaults d(path_);
        ASSERT_TRUE(d.load());
        EXPECT_TRUE(d.skippedValues().isEmpty()) << change.join(' ').toStdString() << ": gone from the file";
        EXPECT_EQ(d.objectForKey("kept"), QVariant("yes"));
        EXPECT_EQ(d.objectForKey("n"), QVariant(qint64(3)));
        EXPECT_EQ(d.persistentValues().size(), change[0] == "delete" ? 2 : 3);
    }
    EXPECT_EQ(cli({"read", "big"}).status, 1);
}

TEST_F(DefaultsCommand, TwoWritersAtOnceKeepEveryValue) {
    constexpr int kKeys = 25;
    // Each writer stores its keys one `defaults write` at a time; the two run side by side.
    const QString script = QStringLiteral(
                               "i=0; while [ $i -lt %1 ]; do \"$0\" defaults --defaults \"$1\" write "
                               "\"$2$i\" -int $i || exit 1; "
                               "i=$((i+1)); done")
                               .arg(kKeys);
    // sh -c hands the arguments after the script to it as $0, $1 and $2: the CLI, the settings
    // path and the prefix w0- or w1-. The two writers' keys therefore never collide.
    QProcess writers[2];
    for (int w = 0; w < 2; ++w)
        writers[w].start(QStringLiteral("/bin/sh"),
                         {"-c", script, QStringLiteral(PLUMEO_CLI), path_, QStringLiteral("w%1-").arg(w)});
    for (QProcess& p : writers) {
        ASSERT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    UserDefaults d(path_);
    ASSERT_TRUE(d.load());
    // 2 × 25 = 50 entries, each read back as its own qint64 index, show that neither writer's keys
    // were lost while both changed the file.
    EXPECT_EQ(d.persistentValues().size(), 2 * kKeys);
    for (int w = 0; w < 2; ++w)
        for (int k = 0; k < kKeys; ++k)
            EXPECT_EQ(d.objectForKey(QStringLiteral("w%1-%2").arg(w).arg(k)), QVariant(qint64(k)));
}

}  // namespace
