// ProcessingSettings: the user's choices that shape one processing run, read from the user defaults
// in one go: the square crop, the vignette, and which entries of the effect catalogue a run may
// choose from. A run takes this snapshot on the main thread when it starts and its worker reads only
// the snapshot, so a setting changed during a run shapes the next run, never this one.
//
// Thread: a plain value, usable from any thread. fromDefaults reads the user defaults: call it on
// the main thread.
#pragma once

#include <array>
#include <cstddef>

class UserDefaults;

struct ProcessingSettings {
    static constexpr size_t kEffectCount = 8;

    bool square = false;   // crop a centred square (rect_mode_preference; absent: NO)
    bool vignette = true;  // draw the vignette (vignetting_preference; absent: YES)
    // Per entry of PlumeoImageProcessor::catalogue(), in its order: may be chosen. The entry's key,
    // or its own default when the key has no value.
    std::array<bool, kEffectCount> effects{};

    static ProcessingSettings fromDefaults(const UserDefaults& defaults);

    bool operator==(const ProcessingSettings&) const = default;
};
