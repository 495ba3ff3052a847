// PlumeoImageProcessor: the Plumeo look. processImage() brings the picture upright within maxSize,
// optionally crops a centred square, draws it over itself in Overlay and, on a coin toss, Screen,
// multiplies a vignette mask onto it at a random strength (unless the vignette is off), and applies
// one colour effect chosen at random among those enabled, most with slightly jittered coefficients.
// Progress: 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.9, 1.0.
//
// The square crop, the vignette and the enabled effects come from the ProcessingSettings that
// process() reads from the user defaults on the main thread; settings() shows them.
//
// Random numbers come from the run's own generator (the C library's sequence for the run's seed),
// drawn in a fixed order: the Screen coin, the two vignette draws (only when the vignette is drawn),
// then the effect choice and its jitter. So a seed and the settings fix the look.
//
// Thread: as ImageProcessorBase. lastRun() describes the last run; read it on the main thread after
// the completion. settings() may be read on the main thread at any time.
#pragma once

#include "imaging/ImageProcessorBase.h"
#include "imaging/ProcessingSettings.h"
#include "platform/BitmapContext.h"

#include <QRectF>
#include <QString>

class PlumeoImageProcessor : public ImageProcessorBase {
public:
    PlumeoImageProcessor() = default;
    ~PlumeoImageProcessor() override { cancel(); }  // the worker uses our members: stop it first

    // What a run chose, for reports and metadata.
    struct RunInfo {
        unsigned seed = 0;
        QString effect = QStringLiteral("none");  // greeny, vsepia, …, or "none"
        bool screen = false;                      // the Screen pass was drawn
        QString vignette;                         // mask name; empty when no vignette was drawn
        float vignetteAlpha = 0.0f;
        ColorMatrixCoefficients matrix{};

        // What a saved picture carries in its EXIF description: enough to render the look again.
        QString albumDescription() const {
            return QStringLiteral("Plumeo effect=%1 seed=%2").arg(effect).arg(seed);
        }
    };

    // One entry of the effect catalogue, in list order.
    struct Effect {
        // A coefficient of the colour matrix and the range it is jittered by (applyNormDist, which
        // draws five numbers even for a range of 0), or kFixed: used as it stands, nothing drawn.
        struct Coefficient {
            float value;
            float jitter;
        };
        static constexpr float kFixed = -1.0f;

        const char* name;  // short name used on the command line and in reports
        const char* key;   // user-default key that enables it
        bool onByDefault;  // enabled when the key has no value
        const char* logLine;
        // Rows red, green and blue as (R, G, B, A, offset); the alpha row is the identity row.
        Coefficient matrix[3][5];
    };
    static const std::array<Effect, ProcessingSettings::kEffectCount>& catalogue();

    const RunInfo& lastRun() const { return run_; }
    // The settings of the current or last run, as read when it started.
    const ProcessingSettings& settings() const { return settings_; }

    // The vignette mask `name`, decoded once per process and shared (any thread).
    static Result<Image> loadMask(const QString& name);
    // The mask `name` stretched to `size`, exactly as drawing it over a picture of that size on whole
    // pixels stretches it; made once per size (the last few sizes are kept) and shared (any thread).
    static Result<Image> maskAtSize(const QString& name, QSize size);
    // The mask drawn over a picture of `size`, square-cropped or not.
    static QString maskName(bool square, QSizeF size);

    // Public for tests: the steps of a run. The drawing steps fail when a drawing does (memory that
    // cannot be had); a vignette mask that cannot be read is no failure: it is left out.
    Status amplifyImage(BitmapContext& context, const QRectF& bounds, const Image& image);
    Status drawShadow(BitmapContext& context, const QRectF& bounds);
    void setColorMatrix();
    float normDist();
    float applyNormDist(float value, float range);

    // The matrix of `effect`, with its coefficients jittered as it says (drawn from the run's generator).
    void setEffectMatrix(const Effect& effect);
    // The fixed matrices of "hcbw" and "hsat".
    void _setHiConBWMatrix();
    void _setHighSaturationMatrix();

    // Reads the settings and seeds the generator as the start of a run would, and draws from the
    // generator (for tests of the steps above, on the main thread, with no run under way).
    void prepareRunForTest(unsigned seed) {
        readSettings();
        setSeed(seed);
        seedRandom();
    }
    int nextRandomForTest() { return rand(); }

protected:
    Result<Image> processImage() override;
    void readSettings() override;

private:
    RunInfo run_;
    ProcessingSettings settings_;  // written by readSettings() only, before the worker starts
};
