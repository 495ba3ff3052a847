// The temporary files behind album saves and settings writes: one left by a writer that was killed
// goes at the next write into its folder, one that a live writer holds stays, and a write that fails
// is reported and leaves the folder as it was.
#include "platform/LockedTempFile.h"

#include "ForkedChildren.h"
#include "platform/PhotoAlbum.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <cstring>

namespace {

// A writer into `folder` and the names of its temporary files. write() returns the error, empty on
// success.
struct Writer {
    const char* name;
    QString prefix;
    std::function<QString(const QString& folder, const QByteArray& bytes)> write;
};

std::vector<Writer> writers() {
    return {
        {"album", QStringLiteral(".plumeo-"),
         [](const QString& folder, const QByteArray& bytes) {
             return PhotoAlbum(folder).saveJpeg(bytes, QDateTime::currentDateTime()).error();
         }},
        {"settings", QStringLiteral(".Preferences.plist.plumeo-"),
         [](const QString& folder, const QByteArray& bytes) {
             UserDefaults defaults(folder + QStringLiteral("/Preferences.plist"));
             defaults.setObject(QString::fromLatin1(bytes), QStringLiteral("value"));
             return defaults.synchronize().message();
         }},
    };
}

void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("partial");
}

// Every file of the folder with its bytes.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile f(QDir(folder).filePath(name));
        files.insert(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable"));
    }
    return files;
}

TEST(LockedTempFile, AStaleFileGoesAtTheNextWriteALockedOneStays) {
    for (const Writer& w : writers()) {
        QTemporaryDir dir;
        const QString folder = dir.path();
        const QString stale = dir.filePath(w.prefix + QStringLiteral("stale123.tmp"));
        const QString live = dir.filePath(w.prefix + QStringLiteral("live4567.tmp"));
        const QString fifo = dir.filePath(w.prefix + QStringLiteral("fifo.tmp"));
        const QStringList notOurs = {dir.filePath(QStringLiteral(".other.tmp")),
                                     dir.filePath(w.prefix + QStringLiteral("notes.txt"))};
        touch(stale);
        touch(live);
        for (const QString& path : notOurs) touch(path);
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);  // never opened for long
        // The live writer: its own descriptor, locked, as a writer in another thread or process holds it.
        const int liveFd = ::open(QFile::encodeName(live).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(liveFd, 0);
        ASSERT_EQ(::flock(liveFd, LOCK_EX), 0);

        EXPECT_EQ(w.write(folder, "first"), QString()) << w.name;
        EXPECT_FALSE(QFile::exists(stale)) << w.name;
        EXPECT_TRUE(QFile::exists(live)) << w.name;
        EXPECT_TRUE(QFileInfo(fifo).exists()) << w.name;
        for (const QString& path : notOurs) EXPECT_TRUE(QFile::exists(path)) << w.name;

        ::close(liveFd);  // its writer is gone
        EXPECT_EQ(w.write(folder, "second"), QString()) << w.name;
        EXPECT_FALSE(QFile::exists(live)) << w.name;
    }
}

// A file-size limit in a child process makes every write past it fail (EFBIG; SIGXFSZ ignored).
TEST(LockedTempFile, AFailedWriteIsReportedAndLeavesTheFolderAsItWas) {
    for (const Writer& w : writers()) {
        QTemporaryDir dir;
        const QString folder = dir.path();
        ASSERT_EQ(w.write(folder, "earlier"), QString()) << w.name;
        const QMap<QString, QByteArray> before = snapshot(folder);

        const std::vector<int> status = runInChildren(1, [&](int) {
            const rlimit limit{16 * 1024, 16 * 1024};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
            std::signal(SIGXFSZ, SIG_IGN);
            const QString error = w.write(folder, QByteArray(256 * 1024, 'x'));
            std::fprintf(stderr, "%s: %s\n", w.name, qPrintable(error));
            if (error.isEmpty()) return 1;
            return error.contains(QString::fromLocal8Bit(std::strerror(EFBIG))) ? 0 : 2;
        });
        EXPECT_EQ(status, std::vector<int>{0}) << w.name << ": 1 reported success, 2 another error";
        EXPECT_EQ(snapshot(folder), before) << w.name;
    }
}

}  // namespace
