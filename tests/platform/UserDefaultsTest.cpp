// UserDefaults: reading values (booleans, whole numbers in a range), the volatile layer, settings
// files that cannot be read (never replaced) or are damaged (kept aside), values that cannot be read
// (only they are lost), and writers in several processes that never lose each other's values.
#include "platform/UserDefaults.h"

#include "ForkedChildren.h"
#include "platform/PropertyList.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include <fcntl.h>
#include <sys/resource.h>

namespace {

// Replaces the whole file with bytes. A failed open fails the test through ASSERT, which in a void
// helper returns only from the helper.
void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Returns an empty array when the file cannot be opened, so a missing file compares equal to empty
// content.
QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads the file through a new UserDefaults, so the result shows only what synchronize saved and
// none of any object's in-memory or volatile values.
QVariantMap onDisk(const QString& path) {
    UserDefaults fresh(path);
    EXPECT_TRUE(fresh.load());
    return fresh.persistentValues();
}

// Adds "  +007", "-0", "off" and lists holding a true or a 1 to the boolean cases, and requires
// the static conversion and boolForKey to agree on every one.
TEST(UserDefaults, BooleanReadingFollowsTheDefaultsConvention) {
    const std::vector<std::pair<QVariant, bool>> cases = {
        {true, true},
        {false, false},
        {qint64(2), true},
        {qint64(0), false},
        {0.5, true},
        {0.0, false},
        {QStringLiteral("YES"), true},
        {QStringLiteral("yes"), true},
        {QStringLiteral("true"), true},
        {QStringLiteral("  T"), true},
        {QStringLiteral("1"), true},
        {QStringLiteral("+0009"), true},
        {QStringLiteral("  +007"), true},
        {QStringLiteral("-1"), true},
        {QStringLiteral("NO"), false},
        {QStringLiteral("0"), false},
        {QStringLiteral("-0"), false},
        {QStringLiteral("000"), false},
        {QStringLiteral(""), false},
        {QStringLiteral("false"), false},
        {QStringLiteral("off"), false},
        {QStringLiteral("x1"), false},
        {QVariantList{true}, false},
        {QVariantList{1}, false},
        {QVariant(), false},
    };
    UserDefaults defaults;
    for (const auto& [value, want] : cases) {
        // The static conversion is checked alone first, then the same value goes through setObject
        // and boolForKey, so both paths must give the same answer.
        EXPECT_EQ(UserDefaults::boolFromVariant(value), want) << value.toString().toStdString();
        defaults.setObject(value, QStringLiteral("k"));
        EXPECT_EQ(defaults.boolForKey(QStringLiteral("k")), want) << value.toString().toStdString();
    }
}

TEST(UserDefaults, WholeNumbersInARangeFallBackWithOneWarning) {
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        QVariant value;
        qint64 inRange;  // read as 1..100, 90 by default
        bool warns;
        qint64 plain;  // integerForKey(key)
    };
    // "85.7" truncates to 85, " 70 " is trimmed to 70 and "1e2" reads as 100. An absent key gives
    // the default 90 with no warning. Out-of-range, non-finite, overflowing, non-numeric, bool and
    // list values all give 90 with a warning.
    const Case cases[] = {
        {qint64(80), 80, false, 80},
        {85.7, 85, false, 85},
        {QStringLiteral(" 70 "), 70, false, 70},
        {QStringLiteral("1e2"), 100, false, 100},
        {QVariant(), 90, false, 0},
        {qint64(0), 90, true, 0},
        {qint64(101), 90, true, 101},
        {qint64(-5), 90, true, -5},
        {kNan, 90, true, 0},
        {kInf, 90, true, 0},
        {-kInf, 90, true, 0},
        {1e300, 90, true, 0},
        {-1e300, 90, true, 0},
        {QStringLiteral("high"), 90, true, 0},
        {QStringLiteral("99999999999999999999"), 90, true, 0},
        {true, 90, true, 1},
        {QVariantList{80}, 90, true, 0},
    };
    UserDefaults defaults;
    for (const Case& c : cases) {
        defaults.setObject(c.value, QStringLiteral("q"));
        // The Result holds either the value or an error, and valueOr(90) reads both outcomes the
        // same way.
        const Result<qint64> inRange = defaults.integerForKey(QStringLiteral("q"), 1, 100, 90);
        EXPECT_EQ(inRange.valueOr(90), c.inRange) << c.value.toString().toStdString();
        // A false Result means exactly that a warning was produced.
        EXPECT_EQ(!inRange, c.warns) << c.value.toString().toStdString();
        if (c.warns) {
            // The warning names the key first and the fallback last, in the form "q: ... using
            // 90".
            EXPECT_TRUE(inRange.error().startsWith(QStringLiteral("q: ")) &&
                        inRange.error().endsWith(QStringLiteral("using 90")))
                << inRange.error().toStdString();
        }
        // Without bounds there is no fallback: out-of-range numbers pass through, so 101 stays 101
        // and -5 stays -5, true reads as 1, and unreadable values read as 0.
        EXPECT_EQ(defaults.integerForKey(QStringLiteral("q")), c.plain) << c.value.toString().toStdString();
    }
}

TEST(UserDefaults, VolatileValuesShadowTheFileAndAreNeverWritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Preferences.plist"));
    {
        UserDefaults defaults(path);
        defaults.setObject(true, QStringLiteral("rect_mode_preference"));
        defaults.setObject(QStringLiteral("hello"), QStringLiteral("text"));
        ASSERT_TRUE(defaults.synchronize());
    }
    UserDefaults defaults(path);
    ASSERT_TRUE(defaults.load());
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("rect_mode_preference")));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("text")), QStringLiteral("hello"));
    defaults.setVolatileObject(false, QStringLiteral("rect_mode_preference"));
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("rect_mode_preference")));
    // A persistent change makes synchronize really write, so the check below shows the volatile
    // false was left out rather than nothing being written.
    defaults.setObject(qint64(1), QStringLiteral("other"));
    ASSERT_TRUE(defaults.synchronize());
    // A fresh reader of the file still sees the stored true.
    EXPECT_TRUE(onDisk(path).value(QStringLiteral("rect_mode_preference")).toBool());
}

TEST(UserDefaults, AMissingFileIsAnEmptyStore) {
    QTemporaryDir dir;
    UserDefaults missing(dir.filePath(QStringLiteral("none.plist")));
    EXPECT_TRUE(missing.load());
    EXPECT_FALSE(missing.objectForKey(QStringLiteral("anything")).isValid());
}

TEST(UserDefaults, UnreadableFilesAreKeptAsideBeforeBeingReplaced) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Preferences.plist");
    // Plain text, a plist whose root is an array instead of a dict, and a truncated dict each make
    // load fail.
    const QList<QByteArray> unreadable = {"first unreadable", "<plist><array/></plist>",
                                          "<plist><dict><key>a</key>"};
    for (const QByteArray& bad : unreadable) {
        write(path, bad);
        // The private mode set here lets the test check that each copy kept aside has the same
        // mode.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
        UserDefaults defaults(path);
        const Status loaded = defaults.load();
        EXPECT_FALSE(loaded);
        EXPECT_FALSE(loaded.message().isEmpty());
        // A failed load leaves nothing loaded, so the next write starts from an empty store.
        EXPECT_TRUE(defaults.persistentValues().isEmpty());
        defaults.setObject(true, "k");
        // The first write moves the unreadable bytes aside, then writes the new file.
        const Status written = defaults.synchronize();
        ASSERT_TRUE(written) << written.message().toStdString();
        defaults.setObject(false, "k2");
        // The second write finds a readable file, so nothing more is kept aside.
        EXPECT_TRUE(defaults.synchronize()) << "kept aside once, not again";
    }
    // Every unreadable file survives, each under its own name.
    const QStringList aside =
        QDir(dir.path()).entryList({"Preferences.plist.unreadable*"}, QDir::Files, QDir::Name);
    // Three rounds must leave three copies, so no copy took the name of an earlier one.
    ASSERT_EQ(aside.size(), unreadable.size());
    QList<QByteArray> kept;
    for (const QString& name : aside) {
        kept << read(dir.filePath(name));
        EXPECT_EQ(modeOf(dir.filePath(name)), mode_t(0640)) << "as private as the file it was";
    }
    // Sorting both lists compares contents no matter how the copies were named.
    std::sort(kept.begin(), kept.end());
    QList<QByteArray> want = unreadable;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(kept, want);
    // The last round's replacement file is readable and holds k.
    UserDefaults again(path);
    EXPECT_TRUE(again.load());
    EXPECT_TRUE(again.boolForKey("k"));
}

// What is in the settings folder besides the lock file.
QStringList folderEntries(const QString& folder) {
    // Hidden and system entries are listed too, so any leftover file other than the lock file
    // shows up in the comparison.
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral("Preferences.plist.lock"));
    return names;
}

// A file that cannot be read says so and is never replaced: its settings may be there once it can be
// read again. (Only a file that was read and is damaged is kept aside and replaced.)
TEST(UserDefaults, ASettingsFileThatCannotBeReadIsAnErrorAndLeftAlone) {
    struct Case {
        const char* name;
        std::function<bool(const QByteArray&)> make;
        const char* says;
    };
    // Each case puts something that is not a regular file at the settings path; says is the exact
    // load message expected.
    const Case cases[] = {
        {"a folder", [](const QByteArray& p) { return ::mkdir(p.constData(), 0700) == 0; }, "Is a directory"},
        // Opening a pipe to read waits for a writer: it must be refused, not waited on.
        {"a pipe", [](const QByteArray& p) { return ::mkfifo(p.constData(), 0600) == 0; },
         "not a regular file"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Preferences.plist"));
        // encodeName gives the local 8-bit path that the POSIX calls need.
        ASSERT_TRUE(c.make(QFile::encodeName(path))) << c.name;
        UserDefaults defaults(path);
        const Status loaded = defaults.load();
        EXPECT_FALSE(loaded) << c.name;
        EXPECT_EQ(loaded.message(), c.says) << c.name;
        defaults.setObject(true, QStringLiteral("k"));
        const Status written = defaults.synchronize();
        EXPECT_FALSE(written) << c.name;
        // synchronize refuses to write and reports the load error after the path, since replacing
        // the file could lose settings that become readable later.
        EXPECT_EQ(written.message(), QStringLiteral("cannot read %1: %2").arg(path, c.says)) << c.name;
        struct stat st {};
        // lstat looks at the path itself, so the folder or pipe must still be there and still be
        // of the same kind.
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << c.name;
        EXPECT_EQ(S_ISDIR(st.st_mode), c.name == std::string("a folder")) << c.name;
        EXPECT_EQ(S_ISFIFO(st.st_mode), c.name == std::string("a pipe")) << c.name;
        // Nothing was created beside it: no replacement and no copy kept aside.
        EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("Preferences.plist")}) << c.name;
    }
}

// The same when opening the file fails at the moment of the write (here: no descriptor left).
TEST(UserDefaults, ASettingsFileThatCannotBeOpenedForAWriteIsLeftByteForByte) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Preferences.plist"));
    // The file is valid and loads; only the write fails, for lack of descriptors.
    const QByteArray bytes = PropertyList::toXml(QVariantMap{{QStringLiteral("kept"), qint64(1)}});
    write(path, bytes);
    // Runs in one forked child, so lowering its descriptor limit leaves the test process alone.
    // Code 10 or 11 marks a setup failure, 1 an unexpected success and 2 a wrong message.
    const std::vector<int> statuses = runInChildren(1, [&](int) {
        UserDefaults defaults(path);
        if (!defaults.load()) return 10;
        defaults.setObject(true, QStringLiteral("k"));
        // The lowest two free descriptors; the limit lets only the first be taken (by the lock file).
        std::vector<int> free;
        // fcntl with F_GETFD fails on a descriptor that is not open, so this collects the two
        // lowest unused numbers below 65536.
        for (int fd = 0; free.size() < 2 && fd < 65536; ++fd)
            if (::fcntl(fd, F_GETFD) < 0) free.push_back(fd);
        // A limit of free[1] allows only descriptors below it. With 0 to 4 open, free is {5, 6}
        // and the limit 6 allows 5 alone, so the lock file takes 5 and opening the settings file
        // fails with EMFILE.
        const rlimit limit{rlim_t(free.at(1)), rlim_t(free.at(1))};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 11;
        const Status written = defaults.synchronize();
        if (written) return 1;
        // The expected message has the same "cannot read" form as for a folder, with EMFILE's
        // system text.
        const QString want =
            QStringLiteral("cannot read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(EMFILE)));
        return written.message() == want ? 0 : 2;
    });
    EXPECT_EQ(statuses, std::vector<int>{0});
    // The file is byte for byte as written, and nothing else appeared beside it.
    EXPECT_EQ(read(path), bytes);
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("Preferences.plist")});
}

// A value that cannot be read reads as absent, with one line saying so; every other value is kept,
// in memory and in the file once another key is written.
TEST(UserDefaults, AValueThatCannotBeReadLosesOnlyItself) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Preferences.plist"));
    // big overflows 64 bits and nested.bad is not a whole number. The other values are valid,
    // including nested.good, which sits in the same dict as a bad one.
    write(path,
          "<plist><dict><key>big</key><integer>99999999999999999999</integer>"
          "<key>kept</key><string>yes</string>"
          "<key>nested</key><dict><key>bad</key><integer>1e3</integer><key>good</key><integer>5</integer></"
          "dict>"
          "<key>rect_mode_preference</key><true/></dict></plist>");
    // What load should keep: everything except big and nested.bad.
    const QVariantMap good{{QStringLiteral("kept"), QStringLiteral("yes")},
                           {QStringLiteral("nested"), QVariantMap{{QStringLiteral("good"), qint64(5)}}},
                           {QStringLiteral("rect_mode_preference"), true}};
    UserDefaults defaults(path);
    const Status loaded = defaults.load();
    ASSERT_TRUE(loaded) << loaded.message().toStdString();
    EXPECT_EQ(defaults.persistentValues(), good);
    // The skipped key reads as absent, not as some coerced number.
    EXPECT_FALSE(defaults.objectForKey(QStringLiteral("big")).isValid());
    QStringList said;
    // Each skipped value describes itself by its key path, joined with " > " for nested dicts,
    // followed by the reason.
    for (const PropertyList::SkippedValue& s : defaults.skippedValues()) said << s.describe();
    EXPECT_EQ(said, (QStringList{"'big': the integer 99999999999999999999 does not fit in 64 bits",
                                 "'nested' > 'bad': not a whole number: '1e3'"}));

    // Writing another key rewrites the file from memory, so the skipped values are gone from it
    // while every good one stays.
    defaults.setObject(qint64(7), QStringLiteral("other"));
    ASSERT_TRUE(defaults.synchronize());
    QVariantMap want = good;
    want.insert(QStringLiteral("other"), qint64(7));
    EXPECT_EQ(onDisk(path), want);
    EXPECT_EQ(defaults.persistentValues(), want);
    // The file was readable, so it is not kept aside despite its bad values.
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("Preferences.plist")})
        << "nothing kept aside";
}

// Another writer changes the file between this object's read and its write: both keep their values.
TEST(UserDefaults, AWriteTakesInWhatOthersStoredMeanwhileAndKeepsTheFilesPermissions) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Preferences.plist"));
    // Two objects on one file act as two independent writers.
    UserDefaults a(path), b(path);
    a.setObject(qint64(1), QStringLiteral("x"));
    a.setObject(qint64(2), QStringLiteral("y"));
    ASSERT_TRUE(a.synchronize());
    // b now holds x=1 and y=2; a then adds z=3, which b has not seen.
    ASSERT_TRUE(b.load());
    a.setObject(qint64(3), QStringLiteral("z"));
    ASSERT_TRUE(a.synchronize());
    // The mode is changed after a's writes, so the last check shows that b's write keeps it
    // instead of applying its own.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);

    // b's write merges with the file: its removal of x and its new y win, and a's z, which b never
    // read, is kept, giving {y: 4, z: 3}.
    b.removeObjectForKey(QStringLiteral("x"));
    b.setObject(qint64(4), QStringLiteral("y"));
    ASSERT_TRUE(b.synchronize());
    const QVariantMap want{{QStringLiteral("y"), qint64(4)}, {QStringLiteral("z"), qint64(3)}};
    EXPECT_EQ(onDisk(path), want);
    // b's memory holds the merged result too, not just its own changes.
    EXPECT_EQ(b.persistentValues(), want);
    EXPECT_EQ(modeOf(path), mode_t(0600));
}

TEST(UserDefaults, ASettingsFileReachedThroughALinkIsWrittenWhereItPoints) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("shared.plist"));
    const QString link = dir.filePath(QStringLiteral("Preferences.plist"));
    UserDefaults first(target);
    first.setObject(qint64(1), QStringLiteral("a"));
    ASSERT_TRUE(first.synchronize());
    // Preferences.plist becomes a symlink to shared.plist, which already holds a=1.
    ASSERT_TRUE(QFile::link(target, link));
    UserDefaults viaLink(link);
    viaLink.setObject(qint64(2), QStringLiteral("b"));
    ASSERT_TRUE(viaLink.synchronize());
    // The write went through the link: the link is still a link, not a regular file put in its
    // place, and the target holds both values.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(onDisk(target),
              (QVariantMap{{QStringLiteral("a"), qint64(1)}, {QStringLiteral("b"), qint64(2)}}));
}

// Two forked processes each write 25 keys and synchronize after every key, so their writes
// interleave on one file.
TEST(UserDefaults, WritersInTwoProcessesNeverLoseEachOthersValues) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Preferences.plist"));
    constexpr int kKeys = 25;
    const std::vector<int> statuses = runInChildren(2, [&](int process) {
        UserDefaults defaults(path);
        if (!defaults.load()) return 1;
        for (int k = 0; k < kKeys; ++k) {
            // Keys are unique to each process, such as p0-3 and p1-3, so any lost write shows up
            // as a missing key.
            defaults.setObject(qint64(k), QStringLiteral("p%1-%2").arg(process).arg(k));
            if (!defaults.synchronize()) return 2;
        }
        return 0;
    });
    EXPECT_EQ(statuses, (std::vector<int>{0, 0}));
    const QVariantMap stored = onDisk(path);
    // 50 keys in all means neither process's synchronize dropped a value the other had written.
    EXPECT_EQ(stored.size(), 2 * kKeys);
    for (int process = 0; process < 2; ++process)
        for (int k = 0; k < kKeys; ++k)
            EXPECT_EQ(stored.value(QStringLiteral("p%1-%2").arg(process).arg(k)), QVariant(qint64(k)));
}

}  // namespace
