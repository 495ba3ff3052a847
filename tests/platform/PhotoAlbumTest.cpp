// PhotoAlbum: names never reused, metadata, errors, saves from many threads and processes at once,
// and saves that can be waited for.
#include "platform/PhotoAlbum.h"

#include "Fixtures.h"
#include "ForkedChildren.h"
#include "TestSupport.h"
#include "platform/ExifMetadata.h"
#include "platform/MainThread.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QSet>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {
// Returns an empty array when the file cannot be opened, so a missing file fails any comparison
// with non-empty contents.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

TEST(PhotoAlbum, NeverOverwritesAndLeavesNoTemporaryFiles) {
    QTemporaryDir dir;
    const PhotoAlbum album(dir.filePath(QStringLiteral("album")));
    const QDateTime when(QDate(2026, 12, 12), QTime(13, 22, 8));
    QDir().mkpath(album.folder());
    // A file already holds the name that the capture time gives; the two saves must pick the next
    // free suffixes, _2 and _3, rather than replace it.
    const QString taken = album.folder() + QStringLiteral("/Plumeo_20261212_132208.jpg");
    QFile existing(taken);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("an earlier picture");
    existing.close();

    const Result<QString> first = album.saveJpeg("first", when);
    const Result<QString> second = album.saveJpeg("second", when);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, album.folder() + QStringLiteral("/Plumeo_20261212_132208_2.jpg"));
    EXPECT_EQ(*second, album.folder() + QStringLiteral("/Plumeo_20261212_132208_3.jpg"));
    EXPECT_EQ(readAll(taken), QByteArray("an earlier picture"));
    EXPECT_EQ(readAll(*first), QByteArray("first"));
    // Three files with hidden ones counted means no temporary file was left beside the pictures.
    EXPECT_EQ(QDir(album.folder()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST(PhotoAlbum, SavedPictureCarriesItsMetadata) {
    QTemporaryDir dir;
    const PhotoAlbum album(dir.path());
    PhotoAlbum::Metadata meta;
    meta.description = QStringLiteral("Plumeo effect=hsat seed=9");
    const Result<QString> saved = album.saveImage(imageFromQImage(gradientPicture(20, 10)), meta);
    ASSERT_TRUE(saved) << saved.error().toStdString();
    int orientation = 0;
    const ExifMetadata::Fields fields = ExifMetadata::read(readAll(*saved), &orientation);
    // The saved picture is marked upright, EXIF orientation 1.
    EXPECT_EQ(orientation, 1);
    EXPECT_EQ(fields.software, QStringLiteral("Plumeo 3.05"));
    EXPECT_EQ(fields.description, meta.description);
    EXPECT_EQ(QImage(*saved).size(), QSize(20, 10));
}

TEST(PhotoAlbum, ReportsAFolderItCannotWriteAndWritesNothing) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("not-a-folder"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The album folder would sit inside a plain file, so it cannot be created and each save must
    // fail.
    PhotoAlbum album(file + QStringLiteral("/album"));
    const Result<QString> result = album.saveJpeg("bytes", QDateTime::currentDateTime());
    EXPECT_FALSE(result);
    EXPECT_FALSE(result.error().isEmpty());

    bool called = false;
    // The asynchronous save reports the same failure through its callback, which is why the test
    // waits for it.
    album.save(imageFromQImage(gradientPicture(4, 4)), {}, [&](const Result<QString>& r) {
        called = true;
        EXPECT_FALSE(r);
    });
    EXPECT_TRUE(waitUntil([&] { return called; }));
}

// Three processes and a dozen threads save into one album at once, all with the same capture time, so
// they compete for the same names. Every picture must land in a file of its own, with the mode the
// umask of its process gives.
TEST(PhotoAlbum, SavesFromThreadsAndProcessesAtOnceKeepEveryPictureWithTheUmasksMode) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("album"));
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5));
    constexpr int kProcesses = 3, kPerProcess = 8, kThreads = 12;
    const mode_t parentMask = currentUmask();
    // The children's umask always differs from the parent's: with 027 in the parent they take 077,
    // otherwise 027. With a parent umask of 022, thread files get 0644 and process files 0640.
    const mode_t childMask = parentMask == 027 ? 077 : 027;

    QSet<QString> threadPaths;
    int delivered = 0;
    PhotoAlbum album(folder);
    // The first function is each child's work, and its return value is that child's status; the
    // second function is this process's part.
    const std::vector<int> statuses = runInChildren(
        kProcesses,
        [&](int i) {
            ::umask(childMask);
            const PhotoAlbum mine(folder);
            for (int j = 0; j < kPerProcess; ++j)
                if (!mine.saveJpeg(QStringLiteral("process %1 picture %2").arg(i).arg(j).toUtf8(), when))
                    return 1;
            return 0;
        },
        [&] {
            PhotoAlbum::Metadata meta;
            meta.captureTime = when;
            for (int t = 0; t < kThreads; ++t)
                album.save(imageFromQImage(gradientPicture(8, 8)), meta, [&](const Result<QString>& saved) {
                    ++delivered;
                    EXPECT_TRUE(saved) << saved.error().toStdString();
                    if (saved) threadPaths.insert(*saved);
                });
            EXPECT_TRUE(waitUntil([&] { return delivered == kThreads; }));
            EXPECT_TRUE(album.waitForSaves(20s));
        });
    EXPECT_EQ(statuses, std::vector<int>(kProcesses, 0));
    // Twelve distinct paths means no two thread saves were handed the same name.
    EXPECT_EQ(threadPaths.size(), kThreads);

    QSet<QByteArray> fromProcesses;
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // 3 x 8 + 12 = 36 files. Hidden and system entries are listed too, so a leftover temporary
    // file would change the count.
    EXPECT_EQ(files.size(), kProcesses * kPerProcess + kThreads) << files.join(u' ').toStdString();
    for (const QString& name : files) {
        const QString path = QDir(folder).filePath(name);
        EXPECT_TRUE(name.startsWith(QStringLiteral("Plumeo_20260102_030405")) && name.endsWith(u".jpg"))
            << name.toStdString();
        const QByteArray bytes = readAll(path);
        // Child saves write text beginning with "process"; the thread saves write JPEG data, which
        // does not.
        if (bytes.startsWith("process")) {
            fromProcesses.insert(bytes);
            // For example, a child umask of 027 gives 0666 & ~027 = 0640.
            EXPECT_EQ(modeOf(path), 0666 & ~childMask) << name.toStdString();
        } else {
            EXPECT_TRUE(threadPaths.contains(path)) << name.toStdString();
            EXPECT_EQ(modeOf(path), 0666 & ~parentMask) << name.toStdString();
        }
    }
    // 24 distinct contents means no child's picture overwrote another.
    EXPECT_EQ(fromProcesses.size(), kProcesses * kPerProcess);
}

TEST(PhotoAlbum, WaitForSavesTellsWhetherEverySaveHasEnded) {
    QTemporaryDir dir;
    // A save held in flight until the test lets it go.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The hook runs before each save and blocks it until the promise is set, which holds the save
    // in flight.
    PhotoAlbum::setBeforeSaveForTesting([released] { released.wait(); });
    const Image picture = imageFromQImage(gradientPicture(16, 16));

    auto album = std::make_unique<PhotoAlbum>(dir.filePath(QStringLiteral("album")));
    int delivered = 0;
    QString saved;
    album->save(picture, {}, [&](const Result<QString>& r) {
        ++delivered;
        saved = r.valueOr(QString());
    });
    EXPECT_EQ(album->savesInFlight(), 1);
    // With the save held, a 50 ms wait must time out and report false.
    EXPECT_FALSE(album->waitForSaves(50ms));
    release.set_value();
    EXPECT_TRUE(album->waitForSaves(20s));
    // Clearing the hook keeps it from holding saves in later tests.
    PhotoAlbum::setBeforeSaveForTesting({});
    EXPECT_EQ(album->savesInFlight(), 0);
    EXPECT_TRUE(waitUntil([&] { return delivered == 1; }));
    EXPECT_EQ(QImage(saved).size(), QSize(16, 16));

    // An outcome still on its way to the main thread when the album goes is dropped.
    bool late = false;
    album->save(imageFromQImage(gradientPicture(4, 4)), {}, [&](const Result<QString>&) { late = true; });
    ASSERT_TRUE(album->waitForSaves(20s));
    // The save has ended, but its outcome may still be queued for the main thread when the album
    // is destroyed.
    album.reset();
    bool after = false;  // queued behind the outcome
    // This is posted after the outcome, so it runs only once the outcome has had its turn; late
    // still being false then shows the outcome was dropped.
    MainThread::post([&] { after = true; });
    EXPECT_TRUE(waitUntil([&] { return after; }));
    EXPECT_FALSE(late);
}
