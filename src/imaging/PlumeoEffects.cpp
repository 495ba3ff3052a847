// The effect catalogue of PlumeoImageProcessor: the random choice among the enabled effects, the
// jitter, and the matrix of every effect.
#include "imaging/PlumeoImageProcessor.h"

#include "platform/Log.h"

#include <QStringList>
#include <algorithm>
#include <string_view>

namespace {

using Coefficient = PlumeoImageProcessor::Effect::Coefficient;
// J(value, range): jittered by `range`; F(value): fixed.
constexpr Coefficient J(float value, float range) { return {value, range}; }
// Marks the coefficient with the kFixed sentinel, so setEffectMatrix copies its value as it is and
// draws no random numbers for it.
constexpr Coefficient F(float value) { return {value, PlumeoImageProcessor::Effect::kFixed}; }

}  // namespace

// Built once, on the first call, and shared afterwards; entry i belongs to settings_.effects[i],
// so this order must match the order of the settings.
const std::array<PlumeoImageProcessor::Effect, ProcessingSettings::kEffectCount>&
PlumeoImageProcessor::catalogue() {
    static const std::array<Effect, ProcessingSettings::kEffectCount> effects{{
        {"greeny",
         "effect_greeny_preference",
         true,
         "add greeny",
         {{J(1.7f, 0.3f), J(-0.57f, 0.3f), J(0.1f, 0.3f), F(0), J(-15.8f, 0)},
          {J(0.2f, 0.3f), J(1.5f, 0.3f), J(0.1f, 0.3f), F(0), J(-15.8f, 0)},
          {J(-0.3f, 0.3f), J(-0.32f, 0.3f), J(1.94f, 0.3f), F(0), J(-15.8f, 0)}}},
        {"vsepia",
         "effect_vsepia_preference",
         true,
         "add vsepia",
         {{J(1.12f, 0.3f), F(0), F(0), F(0), F(-5)},
          {F(0), J(0.93f, 0.3f), F(0), F(0), F(-5)},
          {F(0), F(0), J(0.68f, 0.3f), F(0), F(-5)}}},
        {"vyellow",
         "effect_vyellow_preference",
         true,
         "add vyellow",
         {{J(1.12f, 0.3f), F(0), F(0), F(0), F(-5)},
          {F(0), J(1.12f, 0.3f), F(0), F(0), F(-5)},
          {F(0), F(0), J(0.68f, 0.3f), F(0), F(-5)}}},
        {"tsepia",
         "effect_tsepia_preference",
         false,
         "add tsepia",
         {{J(0.393f, 0.25f), J(0.769f, 0.25f), J(0.189f, 0.25f), F(0), F(-38.25f)},
          {J(0.349f, 0.25f), J(0.686f, 0.25f), J(0.168f, 0.25f), F(0), F(-38.25f)},
          {J(0.272f, 0.25f), J(0.534f, 0.25f), J(0.131f, 0.25f), F(0), F(-38.25f)}}},
        {"rbw",
         "effect_rbw_preference",
         false,
         "add rich black",
         {{F(0.2989f), F(0.56866f), F(0.11478f), F(1), F(0)},
          {F(0.2989f), F(0.56866f), F(0.11478f), F(1), F(0)},
          {F(0.2989f), F(0.56866f), F(0.11478f), F(1), F(0)}}},
        {"hcbw",
         "effect_hcbw_preference",
         false,
         "add hi-contrast black",
         {{F(0.41846f), F(0.796124f), F(0.160692f), F(1), F(-76.5f)},
          {F(0.41846f), F(0.796124f), F(0.160692f), F(1), F(-76.5f)},
          {F(0.41846f), F(0.796124f), F(0.160692f), F(1), F(-76.5f)}}},
        {"lsat",
         "effect_lsat_preference",
         true,
         "add low saturation",
         {{J(0.827f, 0.2f), J(0.152f, 0.2f), J(0.205f, 0.2f), F(0), F(0)},
          {J(0.077f, 0.2f), J(0.902f, 0.2f), J(0.02f, 0.2f), F(0), F(0)},
          {J(0.071f, 0.2f), J(0.152f, 0.2f), J(0.77f, 0.2f), F(0), F(0)}}},
        {"hsat",
         "effect_hsat_preference",
         true,
         "add high saturation",
         {{F(1.6225f), F(-0.5484f), F(-0.0737f), F(0), F(-5)},
          {F(-0.2274f), F(1.3515f), F(-0.0737f), F(0), F(-5)},
          {F(-0.2774f), F(-0.5486f), F(1.8261f), F(0), F(-5)}}},
    }};
    return effects;
}

// Picks uniformly among the enabled effects, logging each one in catalogue order. For example,
// with three enabled and rand() giving 7, 7 % 3 = 1 chooses the second. With none enabled, the
// matrix is the identity and no random number is drawn.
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
    setEffectMatrix(*chosen);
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

// Every jittered coefficient is drawn in turn, in coefficient order; the alpha row is the identity row.
void PlumeoImageProcessor::setEffectMatrix(const Effect& effect) {
    // Fills m_[0..14] row by row, three rows of five. Each jittered coefficient costs five rand()
    // calls, so with one seed the matrix repeats only if this order stays the same.
    size_t i = 0;
    for (const auto& row : effect.matrix) {
        for (const Effect::Coefficient& c : row)
            m_[i++] = c.jitter == Effect::kFixed ? c.value : applyNormDist(c.value, c.jitter);
    }
    // Alpha row 0 0 0 1 0: ColorMatrix::apply ignores it, but matrix() and run_.matrix report it.
    m_[15] = m_[16] = m_[17] = m_[19] = 0.0f;
    m_[18] = 1.0f;
}

namespace {

// The name must be one of the catalogue's names; the result of find_if is dereferenced without a
// check.
const PlumeoImageProcessor::Effect& effectNamed(std::string_view name) {
    const auto& catalogue = PlumeoImageProcessor::catalogue();
    return *std::find_if(catalogue.begin(), catalogue.end(),
                         [name](const auto& e) { return e.name == name; });
}

}  // namespace

// Both hcbw and hsat have only fixed coefficients, so these set the same matrix on every call and
// leave the random sequence untouched.
void PlumeoImageProcessor::_setHiConBWMatrix() { setEffectMatrix(effectNamed("hcbw")); }
void PlumeoImageProcessor::_setHighSaturationMatrix() { setEffectMatrix(effectNamed("hsat")); }
