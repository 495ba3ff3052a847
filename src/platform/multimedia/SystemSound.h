// SystemSound: a short sound to play now and then (the alert chime), through QSoundEffect.
//
// create() never waits for the multimedia back-end: the sound is loaded at its first play(), which
// also looks for an audio output. Without one, or from an empty path or a missing file, the sound is
// silent: play() does nothing, and that is not an error (one line goes to the console log the first
// time no output is found).
//
// Thread: main. The caller owns the sound; deleting it stops it.
#pragma once

#include <QString>
#include <memory>

class SystemSound {
public:
    virtual ~SystemSound() = default;

    // `path` as Bundle::pathForResource gives it: an embedded ":/..." resource or a file.
    static std::unique_ptr<SystemSound> create(const QString& path);
    // A sound that never makes a sound.
    static std::unique_ptr<SystemSound> silent();

    // Starts the sound (again from its beginning if it is playing); returns at once.
    virtual void play() = 0;
    // True while play() makes no sound: no file, or no audio output found at the last play().
    virtual bool isSilent() const = 0;
};
