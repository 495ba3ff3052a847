/*
 * Tests how PlumeoImageProcessor builds its colour matrix from the effect settings and a seeded
 * random stream. A run prepared with a seed picks one enabled catalogue entry with a single draw,
 * then spends draws on jittering that entry's coefficients. The tests replay Random with the same
 * seed to check both the choice and where the stream stands afterwards. They also pin normDist's
 * range, two fixed matrices, and how settings values of mixed types are read into
 * ProcessingSettings.
 */
#include "imaging/PlumeoImageProcessor.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

class EffectCatalogue : public ::testing::Test {
protected:
    // Each test starts from a fresh, empty defaults store, so keys set by one test cannot leak
    // into the next and every absent key reads as its default.
    void SetUp() override { UserDefaults::setStandard(std::make_unique<UserDefaults>()); }
    void set(const char* key, bool on) { UserDefaults::standard().setObject(on, QString::fromLatin1(key)); }
    PlumeoImageProcessor processor;
};

// How many numbers each effect draws after the choice (five per jittered coefficient).
int drawsOf(const QString& effect) {
    if (effect == QLatin1String("greeny")) return 12 * 5;
    if (effect == QLatin1String("tsepia") || effect == QLatin1String("lsat")) return 9 * 5;
    if (effect == QLatin1String("vsepia") || effect == QLatin1String("vyellow")) return 3 * 5;
    // Effects not listed here, such as hsat, draw nothing after the choice.
    return 0;
}

}  // namespace

TEST_F(EffectCatalogue, DefaultsChooseAmongFiveEntriesWithOneDrawAndTheJitterAfterIt) {
    const QStringList defaults{"greeny", "vsepia", "vyellow", "lsat", "hsat"};
    for (unsigned seed = 1; seed <= 40; ++seed) {
        LogCapture log;
        processor.prepareRunForTest(seed);
        processor.setColorMatrix();
        EXPECT_EQ(log.lines(), (QStringList{"add greeny", "add vsepia", "add vyellow", "add low saturation",
                                            "add high saturation"}));
        Random expected(seed);
        // One draw picks the effect: a first draw of 7, for example, gives 7 % 5 = 2, which is
        // vyellow.
        const QString effect = defaults[expected.next() % 5];
        ASSERT_EQ(processor.lastRun().effect, effect) << "seed " << seed;
        // Skipping the effect's jitter draws must leave the replay exactly where the processor's
        // own stream stands.
        for (int i = 0; i < drawsOf(effect); ++i) expected.next();
        EXPECT_EQ(processor.nextRandomForTest(), expected.next()) << effect.toStdString();
        // The alpha row's own slot is 1, and its other four slots sum to zero.
        EXPECT_EQ(processor.matrix()[18], 1.0f);
        EXPECT_EQ(
            processor.matrix()[15] + processor.matrix()[16] + processor.matrix()[17] + processor.matrix()[19],
            0.0f);
    }
}

// With nothing enabled no choice is drawn, so the processor's next number is still the very first
// one of seed 5.
TEST_F(EffectCatalogue, EverythingOffGivesTheIdentityWithoutDrawing) {
    for (const auto& e : PlumeoImageProcessor::catalogue()) set(e.key, false);
    processor.prepareRunForTest(5);
    processor.setColorMatrix();
    EXPECT_EQ(processor.matrix(), ColorMatrix::identity());
    EXPECT_EQ(processor.lastRun().effect, QStringLiteral("none"));
    EXPECT_EQ(processor.nextRandomForTest(), Random(5).next());
}

TEST_F(EffectCatalogue, OnlyTSepiaJittersItsCoefficientsWithinRange) {
    for (const auto& e : PlumeoImageProcessor::catalogue()) set(e.key, false);
    set("effect_tsepia_preference", true);
    const float base[] = {0.393f, 0.769f,  0.189f, 0,      -38.25f, 0.349f, 0.686f, 0.168f,
                          0,      -38.25f, 0.272f, 0.534f, 0.131f,  0,      -38.25f};
    for (unsigned seed = 0; seed < 50; ++seed) {
        processor.prepareRunForTest(seed);
        processor.setColorMatrix();
        ASSERT_EQ(processor.lastRun().effect, QStringLiteral("tsepia"));
        for (int i = 0; i < 15; ++i) {
            const float v = processor.matrix()[size_t(i)];
            // Slots 3 and 4 of each row, the alpha multiplier and the offset, are never jittered
            // and must equal the base exactly.
            if (i % 5 == 3 || i % 5 == 4) {
                EXPECT_EQ(v, base[i]);
            } else {
                // The bounds allow base·(1 + 0.25·n) for n in normDist's range [-0.5, 0.49]; for
                // 0.393 that is [0.343875, 0.4411425], with 1e-6 of slack for float rounding.
                EXPECT_GE(v, base[i] * (1 - 0.5f * 0.25f) - 1e-6f);
                EXPECT_LE(v, base[i] * (1 + 0.49f * 0.25f) + 1e-6f);
            }
        }
    }
}

TEST_F(EffectCatalogue, NormDistIsTheMeanOfFiveDrawsModHundred) {
    processor.prepareRunForTest(11);
    Random expected(11);
    float lowest = 1, highest = -1;
    for (int i = 0; i < 2000; ++i) {
        int sum = 0;
        for (int k = 0; k < 5; ++k) sum += expected.next() % 100;
        const float n = processor.normDist();
        // Each draw mod 100 lies in 0–99, so five zeros give -0.5 and five 99s give 0.99 - 0.5 =
        // 0.49, the bounds checked below.
        ASSERT_EQ(n, float(sum / 5.0 / 100.0 - 0.5));
        lowest = std::min(lowest, n), highest = std::max(highest, n);
    }
    EXPECT_GE(lowest, -0.5f);
    EXPECT_LE(highest, 0.49f);
    processor.prepareRunForTest(3);
    // With a second argument of 0, the value comes back unchanged.
    EXPECT_EQ(processor.applyNormDist(-15.8f, 0.0f), -15.8f);
}

TEST_F(EffectCatalogue, FixedMatricesAreStoredAsListed) {
    processor._setHighSaturationMatrix();
    const ColorMatrixCoefficients hsat{1.6225f,  -0.5484f, -0.0737f, 0,        -5,       -0.2274f, 1.3515f,
                                       -0.0737f, 0,        -5,       -0.2774f, -0.5486f, 1.8261f,  0,
                                       -5,       0,        0,        0,        1,        0};
    EXPECT_EQ(processor.matrix(), hsat);
    processor._setHiConBWMatrix();
    const ColorMatrixCoefficients hcbw{
        0.41846f, 0.796124f, 0.160692f, 1, -76.5f, 0.41846f, 0.796124f, 0.160692f, 1, -76.5f,
        0.41846f, 0.796124f, 0.160692f, 1, -76.5f, 0,        0,         0,         1, 0};
    EXPECT_EQ(processor.matrix(), hcbw);
}

TEST_F(EffectCatalogue, KeysReadByTheDefaultsConvention) {
    // Texts "YES"/"0" as a settings list may store them; an explicit NO turns off a default-on entry.
    for (const auto& e : PlumeoImageProcessor::catalogue())
        UserDefaults::standard().setObject(QStringLiteral("0"), QString::fromLatin1(e.key));
    // Every key now reads "0" as off and "YES" turns hcbw on, so hcbw is the only entry left and
    // is chosen whatever the draw.
    UserDefaults::standard().setObject(QStringLiteral("YES"), QStringLiteral("effect_hcbw_preference"));
    processor.prepareRunForTest(1);
    processor.setColorMatrix();
    EXPECT_EQ(processor.lastRun().effect, QStringLiteral("hcbw"));
}

TEST_F(EffectCatalogue, SettingsSnapshotFollowsTheKeysAndTheirDefaults) {
    const auto& catalogue = PlumeoImageProcessor::catalogue();
    ProcessingSettings unset = ProcessingSettings::fromDefaults(UserDefaults::standard());
    EXPECT_FALSE(unset.square);
    EXPECT_TRUE(unset.vignette);  // an absent key draws the vignette
    for (size_t i = 0; i < catalogue.size(); ++i) EXPECT_EQ(unset.effects[i], catalogue[i].onByDefault) << i;

    UserDefaults& d = UserDefaults::standard();
    d.setObject(QStringLiteral("YES"), QStringLiteral("rect_mode_preference"));
    d.setObject(QStringLiteral("NO"), QStringLiteral("vignetting_preference"));
    d.setObject(false, QStringLiteral("effect_greeny_preference"));
    // Values of different types are all read: the strings YES and NO, a bool false and an integer
    // 1.
    d.setObject(qint64(1), QStringLiteral("effect_rbw_preference"));
    const ProcessingSettings set = ProcessingSettings::fromDefaults(d);
    EXPECT_TRUE(set.square);
    EXPECT_FALSE(set.vignette);
    // Only the four changed keys may differ from the all-defaults snapshot.
    ProcessingSettings expected = unset;
    expected.square = true;
    expected.vignette = false;
    expected.effects[0] = false;  // greeny
    expected.effects[4] = true;   // rbw
    EXPECT_EQ(set, expected);
}
