// The effect catalogue of PlumeoImageProcessor: the random choice among the enabled effects, the
// jitter, and the matrix of every effect.
#include "imaging/PlumeoImageProcessor.h"

#include "platform/Log.h"

#include <QStringList>

const std::array<PlumeoImageProcessor::Effect, ProcessingSettings::kEffectCount>&
PlumeoImageProcessor::catalogue() {
    static const std::array<Effect, ProcessingSettings::kEffectCount> effects{{
        {"greeny", "effect_greeny_preference", true, "add greeny", &PlumeoImageProcessor::_setGreenMatrix},
        {"vsepia", "effect_vsepia_preference", true, "add vsepia", &PlumeoImageProcessor::_setVSepiaMatrix},
        {"vyellow", "effect_vyellow_preference", true, "add vyellow",
         &PlumeoImageProcessor::_setVYellowMatrix},
        {"tsepia", "effect_tsepia_preference", false, "add tsepia", &PlumeoImageProcessor::_setTSepiaMatrix},
        {"rbw", "effect_rbw_preference", false, "add rich black", &PlumeoImageProcessor::_setRichBWMatrix},
        {"hcbw", "effect_hcbw_preference", false, "add hi-contrast black",
         &PlumeoImageProcessor::_setHiConBWMatrix},
        {"lsat", "effect_lsat_preference", true, "add low saturation",
         &PlumeoImageProcessor::_setLowSaturationMatrix},
        {"hsat", "effect_hsat_preference", true, "add high saturation",
         &PlumeoImageProcessor::_setHighSaturationMatrix},
    }};
    return effects;
}

void PlumeoImageProcessor::setColorMatrix() {
    std::vector<const Effect*> enabled;
    enabled.reserve(ProcessingSettings::kEffectCount);
    for (size_t i = 0; i < ProcessingSettings::kEffectCount; ++i) {
        if (!settings_.effects[i]) continue;
        const Effect& e = catalogue()[i];
        plumeoLog(QString::fromLatin1(e.logLine));
        enabled.push_back(&e);
    }
    if (enabled.empty()) {
        m_ = ColorMatrix::identity();
        run_.effect = QStringLiteral("none");
        return;
    }
    const Effect* chosen = enabled[unsigned(rand()) % unsigned(enabled.size())];
    run_.effect = QString::fromLatin1(chosen->name);
    (this->*chosen->apply)();
}

float PlumeoImageProcessor::normDist() {
    int sum = 0;
    for (int i = 0; i < 5; ++i) sum += rand() % 100;
    return float(sum / 5.0 / 100.0 - 0.5);
}

float PlumeoImageProcessor::applyNormDist(float value, float range) {
    const float n = normDist();
    return value + (n * value) * range;
}

// Rows red, green, blue as (R, G, B, A, offset); the alpha row is always the identity row.
void PlumeoImageProcessor::setRows(const float (&rows)[15]) {
    for (int i = 0; i < 15; ++i) m_[size_t(i)] = rows[i];
    m_[15] = m_[16] = m_[17] = m_[19] = 0.0f;
    m_[18] = 1.0f;
}

// Each J(v, r) below is its own statement, so the jitter draws come in coefficient order.
void PlumeoImageProcessor::_setGreenMatrix() {
    const float m0 = applyNormDist(1.7f, 0.3f), m1 = applyNormDist(-0.57f, 0.3f),
                m2 = applyNormDist(0.1f, 0.3f);
    const float m4 = applyNormDist(-15.8f, 0.0f);
    const float m5 = applyNormDist(0.2f, 0.3f), m6 = applyNormDist(1.5f, 0.3f),
                m7 = applyNormDist(0.1f, 0.3f);
    const float m9 = applyNormDist(-15.8f, 0.0f);
    const float m10 = applyNormDist(-0.3f, 0.3f), m11 = applyNormDist(-0.32f, 0.3f),
                m12 = applyNormDist(1.94f, 0.3f);
    const float m14 = applyNormDist(-15.8f, 0.0f);
    setRows({m0, m1, m2, 0, m4, m5, m6, m7, 0, m9, m10, m11, m12, 0, m14});
}

void PlumeoImageProcessor::_setVSepiaMatrix() {
    const float m0 = applyNormDist(1.12f, 0.3f);
    const float m6 = applyNormDist(0.93f, 0.3f);
    const float m12 = applyNormDist(0.68f, 0.3f);
    setRows({m0, 0, 0, 0, -5, 0, m6, 0, 0, -5, 0, 0, m12, 0, -5});
}

void PlumeoImageProcessor::_setVYellowMatrix() {
    const float m0 = applyNormDist(1.12f, 0.3f);
    const float m6 = applyNormDist(1.12f, 0.3f);
    const float m12 = applyNormDist(0.68f, 0.3f);
    setRows({m0, 0, 0, 0, -5, 0, m6, 0, 0, -5, 0, 0, m12, 0, -5});
}

void PlumeoImageProcessor::_setTSepiaMatrix() {
    const float m0 = applyNormDist(0.393f, 0.25f), m1 = applyNormDist(0.769f, 0.25f),
                m2 = applyNormDist(0.189f, 0.25f);
    const float m5 = applyNormDist(0.349f, 0.25f), m6 = applyNormDist(0.686f, 0.25f),
                m7 = applyNormDist(0.168f, 0.25f);
    const float m10 = applyNormDist(0.272f, 0.25f), m11 = applyNormDist(0.534f, 0.25f),
                m12 = applyNormDist(0.131f, 0.25f);
    setRows({m0, m1, m2, 0, -38.25f, m5, m6, m7, 0, -38.25f, m10, m11, m12, 0, -38.25f});
}

void PlumeoImageProcessor::_setLowSaturationMatrix() {
    const float m0 = applyNormDist(0.827f, 0.2f), m1 = applyNormDist(0.152f, 0.2f),
                m2 = applyNormDist(0.205f, 0.2f);
    const float m5 = applyNormDist(0.077f, 0.2f), m6 = applyNormDist(0.902f, 0.2f),
                m7 = applyNormDist(0.02f, 0.2f);
    const float m10 = applyNormDist(0.071f, 0.2f), m11 = applyNormDist(0.152f, 0.2f),
                m12 = applyNormDist(0.77f, 0.2f);
    setRows({m0, m1, m2, 0, 0, m5, m6, m7, 0, 0, m10, m11, m12, 0, 0});
}

void PlumeoImageProcessor::_setHighSaturationMatrix() {
    setRows({1.6225f, -0.5484f, -0.0737f, 0, -5, -0.2274f, 1.3515f, -0.0737f, 0, -5, -0.2774f, -0.5486f,
             1.8261f, 0, -5});
}

void PlumeoImageProcessor::_setRichBWMatrix() {
    setRows({0.2989f, 0.56866f, 0.11478f, 1, 0, 0.2989f, 0.56866f, 0.11478f, 1, 0, 0.2989f, 0.56866f,
             0.11478f, 1, 0});
}

void PlumeoImageProcessor::_setHiConBWMatrix() {
    setRows({0.41846f, 0.796124f, 0.160692f, 1, -76.5f, 0.41846f, 0.796124f, 0.160692f, 1, -76.5f, 0.41846f,
             0.796124f, 0.160692f, 1, -76.5f});
}
