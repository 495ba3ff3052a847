// The app's artwork is embedded where Bundle looks for it, and is what its users expect of it.
#include "platform/Bundle.h"

#include <gtest/gtest.h>
#include <QDataStream>
#include <QFile>
#include <QIcon>
#include <QImage>

namespace {

// The card must be 200 by 160, with a transparent corner pixel, a mostly opaque centre and a dark
// lower area.
TEST(AppArtwork, TheProgressCardCarriesItsTrack) {
    const QString path = Bundle::pathForResource(QStringLiteral("NowProcessing"), QStringLiteral("png"));
    ASSERT_FALSE(path.isEmpty());
    const QImage card(path);
    ASSERT_EQ(card.size(), QSize(200, 160));
    EXPECT_EQ(qAlpha(card.pixel(0, 0)), 0) << "rounded corners";
    EXPECT_GT(qAlpha(card.pixel(100, 80)), 160) << "dark and mostly opaque";
    EXPECT_LT(qGray(card.pixel(100, 140)), 80);
    // The track on row 148 from x 7 to 107 is lighter than the groove just above and below it.
    for (int x : {7, 50, 107}) {
        // At the track's start, middle and end, row 148 is more than 10 grey levels lighter than
        // rows 146 and 150.
        EXPECT_GT(qGray(card.pixel(x, 148)), qGray(card.pixel(x, 146)) + 10) << x;
        EXPECT_GT(qGray(card.pixel(x, 148)), qGray(card.pixel(x, 150)) + 10) << x;
    }
}

TEST(AppArtwork, TheChimeIsShortSixteenBitMonoPcm) {
    QFile file(Bundle::pathForResource(QStringLiteral("alert"), QStringLiteral("wav")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray wav = file.readAll();
    ASSERT_GE(wav.size(), 44);
    QDataStream in(wav);
    in.setByteOrder(QDataStream::LittleEndian);
    char riff[4], wave[8], data[4];
    quint32 riffSize, fmtSize, rate, byteRate, dataSize;
    quint16 format, channels, blockAlign, bits;
    in.readRawData(riff, 4);
    in >> riffSize;
    // Eight bytes take "WAVE" together with the "fmt " chunk id, so the layout read here assumes
    // the fmt chunk comes first and the data chunk comes straight after it.
    in.readRawData(wave, 8);
    in >> fmtSize >> format >> channels >> rate >> byteRate >> blockAlign >> bits;
    in.readRawData(data, 4);
    in >> dataSize;
    EXPECT_EQ(QByteArray(riff, 4), "RIFF");
    EXPECT_EQ(QByteArray(wave, 8), "WAVEfmt ");
    EXPECT_EQ(format, 1) << "PCM";
    EXPECT_EQ(channels, 1) << "mono";
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(QByteArray(data, 4), "data");
    // 16-bit mono means 2 bytes per frame; for example, 13230 data bytes at 44100 Hz give 0.15
    // seconds.
    const double seconds = double(dataSize) / (rate * 2.0);
    EXPECT_GT(seconds, 0.1);
    EXPECT_LT(seconds, 0.5);
    // The file is exactly a 44-byte header plus the samples, with no further chunks.
    EXPECT_EQ(qsizetype(44 + dataSize), wav.size());
}

TEST(AppArtwork, IconsComeAtEverySize) {
    // Each icon has a 24-pixel base image and a 48-pixel "@2x" image; the app icon must exist at
    // each size listed below.
    for (const char* name : {"camera", "upload", "info"}) {
        const QString base = QString::fromLatin1(name);
        EXPECT_EQ(QImage(Bundle::pathForResource(base, QStringLiteral("png"))).size(), QSize(24, 24)) << name;
        EXPECT_EQ(QImage(Bundle::pathForResource(base + QStringLiteral("@2x"), QStringLiteral("png"))).size(),
                  QSize(48, 48))
            << name;
    }
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        EXPECT_EQ(
            QImage(Bundle::pathForResource(QStringLiteral("plumeo-%1").arg(size), QStringLiteral("png")))
                .size(),
            QSize(size, size));
}

}  // namespace
