/*
 * Tests that a SystemSound made from an empty, missing or unknown path is silent before and after
 * play, and that a real sound becomes silent only after play finds no audio output.
 */
#include "platform/multimedia/SystemSound.h"

#include <gtest/gtest.h>
#include <QAudioDevice>
#include <QMediaDevices>

namespace {

TEST(SystemSound, WithoutAFileIsSilent) {
    for (const QString& path :
         {QString(), QStringLiteral("/nonexistent/alert.wav"), QStringLiteral(":/plumeo/none.wav")}) {
        const auto sound = SystemSound::create(path);
        ASSERT_NE(sound, nullptr);
        EXPECT_TRUE(sound->isSilent()) << path.toStdString();
        sound->play();
        EXPECT_TRUE(sound->isSilent());
    }
}

TEST(SystemSound, WithoutAnAudioDeviceIsSilentAndNoError) {
    const auto sound = SystemSound::create(QStringLiteral(":/plumeo/alert.wav"));
    EXPECT_FALSE(sound->isSilent()) << "nothing is known before the first play";
    // Machines with an audio output skip the rest, since silence cannot be checked there.
    if (!QMediaDevices::audioOutputs().isEmpty()) GTEST_SKIP() << "this machine has an audio output";
    sound->play();
    sound->play();
    EXPECT_TRUE(sound->isSilent());
}

}  // namespace
