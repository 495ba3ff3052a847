// UploadStore: what reaches the disk. A commit gives a file and a row together under a name never
// given before; a reopened store has every committed upload; a crash's leftovers are tidied away
// and their ids are never handed out again.
#include "TestSupport.h"
#include "devserver/UploadStore.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <future>

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, which the byte comparisons then report.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failed ASSERT here returns only from this helper, but it still fails the test.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Commits `bytes` as a picture and waits for the outcome.
devserver::Result<UploadStore::Record> commit(UploadStore& store, const QByteArray& bytes,
                                              const QString& title) {
    // The template's XXXXXX becomes the address of `bytes` plus the title, so calls made within
    // one test give distinct names. The store's picture prefix is kept, so the store treats the
    // file as one of its temporaries.
    const QString temporary =
        store.temporaryTemplate(UploadStore::kPicturePrefix)
            .replace(QStringLiteral("XXXXXX"), QString::number(quintptr(&bytes)) + title);
    writeFile(temporary, bytes);
    UploadStore::Record record;
    record.application = QStringLiteral("app");
    record.device = QStringLiteral("device");
    record.title = title;
    record.bytes = bytes.size();
    record.width = 4;
    record.height = 3;
    record.received = QDateTime::currentDateTimeUtc();
    // Blocks this thread on the future until the commit's callback has delivered its result.
    std::promise<devserver::Result<UploadStore::Record>> outcome;
    store.commitAsync(temporary, record, [&](const devserver::Result<UploadStore::Record>& stored) {
        outcome.set_value(stored);
    });
    return outcome.get_future().get();
}

QStringList filesIn(const QString& dir) {
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    // Names starting with "uploads." are left out, so only pictures and other files are compared.
    names.removeIf([](const QString& n) { return n.startsWith(QLatin1String("uploads.")); });
    names.sort();
    return names;
}

}  // namespace

TEST(UploadStore, CommitsFileAndRowTogetherAndKeepsThemAcrossAReopen) {
    QTemporaryDir dir;
    {
        UploadStore store(dir.path());
        const devserver::Result<QString> opened = store.open();
        ASSERT_TRUE(opened) << opened.error().toStdString();
        for (int i = 1; i <= 3; ++i) {
            const devserver::Result<UploadStore::Record> r =
                commit(store, QByteArray(100 * i, char('a' + i)), QString::number(i));
            ASSERT_TRUE(r) << r.error().toStdString();
            EXPECT_EQ(r->id, i);
            EXPECT_EQ(r->file, QStringLiteral("%1.jpg").arg(i));
        }
        EXPECT_EQ(filesIn(dir.path()), (QStringList{"1.jpg", "2.jpg", "3.jpg"}));
    }
    UploadStore store(dir.path());
    const devserver::Result<QString> summary = store.open();
    ASSERT_TRUE(summary) << summary.error().toStdString();
    EXPECT_TRUE(summary->startsWith(QLatin1String("3 uploads"))) << summary->toStdString();
    EXPECT_EQ(store.count().value(), 3);
    // Pages run newest first: page(0, 2) holds ids 3 and 2, and page(2, 2) holds only id 1.
    const devserver::Result<QList<UploadStore::Record>> newest = store.page(0, 2);
    ASSERT_TRUE(newest);
    ASSERT_EQ(newest->size(), 2);
    EXPECT_EQ(newest->at(0).id, 3);
    EXPECT_EQ(newest->at(1).title, QStringLiteral("2"));
    EXPECT_EQ(store.page(2, 2)->size(), 1);
    const auto second = store.find(2);
    ASSERT_TRUE(second);
    EXPECT_EQ(readFile(store.path(second->file)), QByteArray(200, 'c'));
    EXPECT_EQ(second->bytes, 200);
    EXPECT_TRUE(store.find(4).status().isNotFound());

    // Another store on the same folder is turned away while this one holds it.
    UploadStore other(dir.path());
    // The first store is still open in this scope, so the second open must fail, with "in use" in
    // its message.
    const devserver::Result<QString> refused = other.open();
    EXPECT_TRUE(refused.status().isIOError());
    EXPECT_TRUE(refused.error().contains(QLatin1String("in use"))) << refused.error().toStdString();
}

TEST(UploadStore, TidiesACrashsLeftoversAndNeverReusesAnId) {
    QTemporaryDir dir;
    {
        UploadStore store(dir.path());
        ASSERT_TRUE(store.open());
        ASSERT_TRUE(commit(store, "one", QStringLiteral("1")));
        ASSERT_TRUE(commit(store, "two", QStringLiteral("2")));
    }
    // What a crash can leave: a body and a picture being written, a picture renamed into place
    // whose row was never committed (its id handed out, then rolled back), and, by hand, a row whose
    // picture is gone.
    writeFile(dir.filePath(QStringLiteral(".incoming-abc123")), "half a body");
    writeFile(dir.filePath(QStringLiteral(".picture-def456")), "half a picture");
    writeFile(dir.filePath(QStringLiteral("3.jpg")), "renamed, not committed");
    writeFile(dir.filePath(QStringLiteral("notes.txt")), "the owner's");
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("1.jpg"))));

    UploadStore store(dir.path());
    const devserver::Result<QString> summary = store.open();
    ASSERT_TRUE(summary) << summary.error().toStdString();
    EXPECT_TRUE(
        summary->contains(QLatin1String("removed 2 temporary files, 1 pictures without a record and 1")))
        << summary->toStdString();
    EXPECT_EQ(filesIn(dir.path()), (QStringList{"2.jpg", "notes.txt"}));
    EXPECT_EQ(store.count().value(), 1);
    EXPECT_TRUE(store.find(1).status().isNotFound());
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("2.jpg"))), QByteArray("two"));

    const devserver::Result<UploadStore::Record> next = commit(store, "four", QStringLiteral("4"));
    ASSERT_TRUE(next);
    // Id 3 was given out before the crash, so the next commit skips it.
    EXPECT_EQ(next->id, 4);  // 3 was seen on disk once: never again

    // A file in the way of the next name (put there while the store is open) is left alone.
    writeFile(dir.filePath(QStringLiteral("5.jpg")), "in the way");
    const devserver::Result<UploadStore::Record> after = commit(store, "six", QStringLiteral("6"));
    ASSERT_TRUE(after);
    // The commit moves on to 6 rather than overwriting 5.jpg, and no row 5 is created.
    EXPECT_EQ(after->id, 6);
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("5.jpg"))), QByteArray("in the way"));
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("6.jpg"))), QByteArray("six"));
    EXPECT_TRUE(store.find(5).status().isNotFound());
}

TEST(UploadStore, AFailedCommitLeavesNeitherFileNorRow) {
    QTemporaryDir dir;
    UploadStore store(dir.path());
    ASSERT_TRUE(store.open());
    UploadStore::Record record;
    record.application = QStringLiteral("app");
    record.device = QStringLiteral("d");
    record.received = QDateTime::currentDateTimeUtc();
    std::promise<devserver::Result<UploadStore::Record>> outcome;
    // The temporary file never existed, so the commit must fail with an IO error.
    store.commitAsync(
        dir.filePath(QStringLiteral(".picture-missing")), record,
        [&](const devserver::Result<UploadStore::Record>& stored) { outcome.set_value(stored); });
    const devserver::Result<UploadStore::Record> stored = outcome.get_future().get();
    EXPECT_TRUE(stored.status().isIOError());
    EXPECT_FALSE(stored.error().isEmpty());
    EXPECT_EQ(store.count().value(), 0);
    // After the failure, neither a row nor a file may remain.
    EXPECT_TRUE(filesIn(dir.path()).isEmpty());
}

TEST(UploadStore, AFolderWithoutADatabaseLosesNothing) {
    QTemporaryDir dir;
    // As an older server kept its uploads, and pictures that are someone else's.
    writeFile(dir.filePath(QStringLiteral("1.jpg")), "earlier upload");
    // A sidecar in the old format: its "username" is expected to become the record's device.
    writeFile(dir.filePath(QStringLiteral("1.json")),
              R"({"application":"marvik-plumeo","username":"d1","title":"by Plumeo","nickname":"",)"
              R"("width":480,"height":360,"bytes":14,"received":"2026-01-02T03:04:05Z"})");
    writeFile(dir.filePath(QStringLiteral("2.jpg")), "not ours");
    writeFile(dir.filePath(QStringLiteral("holiday.jpg")), "not ours either");

    UploadStore store(dir.path());
    const devserver::Result<QString> summary = store.open();
    ASSERT_TRUE(summary) << summary.error().toStdString();
    // Only 1.jpg, which has a sidecar, is adopted; 2.jpg and holiday.jpg stay on disk untouched
    // and unrecorded.
    EXPECT_TRUE(summary->contains(QLatin1String("adopted 1"))) << summary->toStdString();
    const auto adopted = store.find(1);
    ASSERT_TRUE(adopted);
    EXPECT_EQ(adopted->title, QStringLiteral("by Plumeo"));
    EXPECT_EQ(adopted->device, QStringLiteral("d1"));
    EXPECT_EQ(adopted->width, 480);
    EXPECT_EQ(store.count().value(), 1);
    EXPECT_EQ(filesIn(dir.path()), (QStringList{"1.jpg", "1.json", "2.jpg", "holiday.jpg"}));

    const devserver::Result<UploadStore::Record> next = commit(store, "new", QStringLiteral("new"));
    ASSERT_TRUE(next);
    // 2.jpg already occupies id 2, so the first new commit gets 3 and leaves that file as it was.
    EXPECT_EQ(next->id, 3);
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("2.jpg"))), QByteArray("not ours"));
}
