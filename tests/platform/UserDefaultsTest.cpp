// UserDefaults: a settings file that cannot be read is never lost, and the boolean reading of values.
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(UserDefaults, UnreadableFilesAreKeptAsideBeforeBeingReplaced) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Preferences.plist");
    for (const QByteArray& bad : {QByteArray("first unreadable"), QByteArray("<plist><array/></plist>")}) {
        write(path, bad);
        UserDefaults defaults(path);
        QString error;
        EXPECT_FALSE(defaults.load(&error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(defaults.persistentValues().isEmpty());
        defaults.setObject(true, "k");
        ASSERT_TRUE(defaults.synchronize(&error)) << error.toStdString();
        EXPECT_TRUE(defaults.synchronize(&error)) << "kept aside once, not again";
    }
    // Both unreadable files survive, each under its own name.
    const QStringList aside =
        QDir(dir.path()).entryList({"Preferences.plist.unreadable*"}, QDir::Files, QDir::Name);
    ASSERT_EQ(aside.size(), 2);
    EXPECT_EQ(read(dir.filePath(aside[0])), "first unreadable");
    EXPECT_EQ(read(dir.filePath(aside[1])), "<plist><array/></plist>");
    UserDefaults again(path);
    EXPECT_TRUE(again.load());
    EXPECT_TRUE(again.boolForKey("k"));
}

TEST(UserDefaults, BooleanReading) {
    const std::vector<std::pair<QVariant, bool>> cases = {
        {true, true},      {false, false}, {"YES", true},       {"NO", false},
        {"  +007", true},  {"-0", false},  {"true", true},      {"off", false},
        {qint64(2), true}, {0.0, false},   {QVariant(), false}, {QVariantList{1}, false},
    };
    for (const auto& [value, want] : cases)
        EXPECT_EQ(UserDefaults::boolFromVariant(value), want) << value.toString().toStdString();
}

}  // namespace
