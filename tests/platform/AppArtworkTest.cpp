// The app's artwork is embedded where Bundle looks for it, and is what its users expect of it.
#include "platform/Bundle.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QtEndian>

namespace {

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
        EXPECT_GT(qGray(card.pixel(x, 148)), qGray(card.pixel(x, 146)) + 10) << x;
        EXPECT_GT(qGray(card.pixel(x, 148)), qGray(card.pixel(x, 150)) + 10) << x;
    }
}

TEST(AppArtwork, TheChimeIsShortSixteenBitMonoPcm) {
    QFile file(Bundle::pathForResource(QStringLiteral("alert"), QStringLiteral("wav")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray wav = file.readAll();
    ASSERT_GE(wav.size(), 44);
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(wav.constData() + at); };
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(wav.constData() + at); };
    EXPECT_EQ(wav.mid(0, 4), "RIFF");
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u16(20), 1) << "PCM";
    EXPECT_EQ(u16(22), 1) << "mono";
    EXPECT_EQ(u16(34), 16);
    const double seconds = double(u32(40)) / (u32(24) * 2);
    EXPECT_GT(seconds, 0.1);
    EXPECT_LT(seconds, 0.5);
    EXPECT_EQ(qsizetype(44 + u32(40)), wav.size());
}

TEST(AppArtwork, IconsComeAtEverySize) {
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
