/*
 * Plays a short sound through QSoundEffect, created lazily at the first play and only once an
 * audio output exists. A sound from an empty path or a non-file path is the no-op SilentSound.
 */
#include "platform/multimedia/SystemSound.h"

#include "platform/Log.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace {

class SilentSound final : public SystemSound {
public:
    void play() override {}
    bool isSilent() const override { return true; }
};

class SoundEffect final : public SystemSound {
public:
    explicit SoundEffect(QUrl source) : source_(std::move(source)) {}

    void play() override {
        if (!effect_) {
            // The first play brings up the back-end; until a device exists, stay silent.
            if (QMediaDevices::audioOutputs().isEmpty()) {
                // silent_ turns true only here and back to false only when the effect is made, so
                // the log line comes at most once per sound.
                if (!silent_) plumeoLog(QStringLiteral("no audio output: sounds are silent"));
                silent_ = true;
                return;
            }
            // Once effect_ exists, later plays never check for outputs again.
            silent_ = false;
            effect_ = std::make_unique<QSoundEffect>();
            effect_->setSource(source_);
        }
        effect_->play();
    }

    bool isSilent() const override { return silent_; }

private:
    const QUrl source_;
    std::unique_ptr<QSoundEffect> effect_;
    bool silent_ = false;
};

}  // namespace

std::unique_ptr<SystemSound> SystemSound::create(const QString& path) {
    // QFileInfo sees embedded ":/..." resources as files too, so both kinds pass this check.
    if (path.isEmpty() || !QFileInfo(path).isFile()) return silent();
    // QSoundEffect reads embedded resources through "qrc:" URLs.
    QUrl url = path.startsWith(u':') ? QUrl(QStringLiteral("qrc") + path) : QUrl::fromLocalFile(path);
    return std::make_unique<SoundEffect>(std::move(url));
}

std::unique_ptr<SystemSound> SystemSound::silent() { return std::make_unique<SilentSound>(); }
