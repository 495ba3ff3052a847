#include "platform/PhotoAlbum.h"

#include "TestSupport.h"
#include "platform/ExifMetadata.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

namespace {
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
    const QString taken = album.folder() + QStringLiteral("/Plumeo_20261212_132208.jpg");
    QFile existing(taken);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("an earlier picture");
    existing.close();

    const PhotoAlbum::Result first = album.saveJpeg("first", when);
    const PhotoAlbum::Result second = album.saveJpeg("second", when);
    ASSERT_TRUE(first.ok && second.ok);
    EXPECT_EQ(first.path, album.folder() + QStringLiteral("/Plumeo_20261212_132208_2.jpg"));
    EXPECT_EQ(second.path, album.folder() + QStringLiteral("/Plumeo_20261212_132208_3.jpg"));
    EXPECT_EQ(readAll(taken), QByteArray("an earlier picture"));
    EXPECT_EQ(readAll(first.path), QByteArray("first"));
    EXPECT_EQ(QDir(album.folder()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST(PhotoAlbum, SavedPictureCarriesItsMetadata) {
    QTemporaryDir dir;
    const PhotoAlbum album(dir.path());
    PhotoAlbum::Metadata meta;
    meta.description = QStringLiteral("Plumeo effect=hsat seed=9");
    const PhotoAlbum::Result saved = album.saveImage(Image::fromQImage(gradientPicture(20, 10)), meta);
    ASSERT_TRUE(saved.ok) << saved.error.toStdString();
    int orientation = 0;
    const ExifMetadata::Fields fields = ExifMetadata::read(readAll(saved.path), &orientation);
    EXPECT_EQ(orientation, 1);
    EXPECT_EQ(fields.software, QStringLiteral("Plumeo 3.05"));
    EXPECT_EQ(fields.description, meta.description);
    EXPECT_EQ(QImage(saved.path).size(), QSize(20, 10));
}

TEST(PhotoAlbum, ReportsAFolderItCannotWriteAndWritesNothing) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("not-a-folder"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const PhotoAlbum album(file + QStringLiteral("/album"));
    const PhotoAlbum::Result result = album.saveJpeg("bytes", QDateTime::currentDateTime());
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.isEmpty());

    bool called = false;
    album.save(Image::fromQImage(gradientPicture(4, 4)), {}, [&](const PhotoAlbum::Result& r) {
        called = true;
        EXPECT_FALSE(r.ok);
    });
    EXPECT_TRUE(waitUntil([&] { return called; }));
}
