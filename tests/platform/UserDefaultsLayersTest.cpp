/*
 * Checks how boolForKey reads values of several types, that a volatile value hides a stored one
 * without being saved, and that load treats a missing file as an empty store but a damaged one as
 * an error whose bytes are later kept aside.
 */
#include "platform/UserDefaults.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QFile>

TEST(UserDefaults, BoolForKeyFollowsTheDefaultsConvention) {
    struct Case {
        QVariant value;
        bool expected;
    };
    // Per these cases, non-zero numbers are true, and so are strings starting with Y or T in
    // either case or holding a non-zero integer: "+0009" and "-1" are true, but "000" and "x1" are
    // false; lists and an invalid variant are false.
    const Case cases[] = {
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
        {QStringLiteral("-1"), true},
        {QStringLiteral("NO"), false},
        {QStringLiteral("0"), false},
        {QStringLiteral("000"), false},
        {QStringLiteral(""), false},
        {QStringLiteral("false"), false},
        {QStringLiteral("x1"), false},
        {QVariantList{true}, false},
        {QVariant(), false},
    };
    UserDefaults defaults;
    for (const Case& c : cases) {
        defaults.setObject(c.value, QStringLiteral("k"));
        EXPECT_EQ(defaults.boolForKey(QStringLiteral("k")), c.expected) << c.value.toString().toStdString();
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
    // The volatile false hides the stored true, but only for reads on this object.
    defaults.setVolatileObject(false, QStringLiteral("rect_mode_preference"));
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("rect_mode_preference")));
    ASSERT_TRUE(defaults.synchronize());

    // A new reader still sees true, so synchronize did not save the volatile value.
    UserDefaults reread(path);
    ASSERT_TRUE(reread.load());
    EXPECT_TRUE(reread.boolForKey(QStringLiteral("rect_mode_preference")));
}

TEST(UserDefaults, AMissingFileIsAnEmptyStoreAndABrokenOneIsKeptAside) {
    QTemporaryDir dir;
    UserDefaults missing(dir.filePath(QStringLiteral("none.plist")));
    EXPECT_TRUE(missing.load());
    EXPECT_FALSE(missing.objectForKey(QStringLiteral("anything")).isValid());

    const QString path = dir.filePath(QStringLiteral("broken.plist"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // An unclosed dict: the file opens but cannot be parsed.
    f.write("<plist><dict><key>a</key>");
    f.close();
    UserDefaults broken(path);
    QString error;
    EXPECT_FALSE(broken.load(&error));
    EXPECT_FALSE(error.isEmpty());
    // Writing after the failed load first keeps the broken bytes under the .unreadable suffix.
    broken.setObject(true, QStringLiteral("a"));
    ASSERT_TRUE(broken.synchronize());
    QFile aside(path + QStringLiteral(".unreadable"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("<plist><dict><key>a</key>"));
}
