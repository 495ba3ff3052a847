// SettingsKeys: the names of the user-defaults keys that more than one file reads or writes, spelled
// once. (Keys that only one class knows, such as the effect switches of the effect catalogue, stay with
// that class.)
#pragma once

#include <QLatin1StringView>

namespace SettingsKeys {

// Processing: read once per run, when the run starts.
inline constexpr QLatin1StringView kRectMode{"rect_mode_preference"};        // bool: square crop
inline constexpr QLatin1StringView kVignetting{"vignetting_preference"};     // bool, absent = YES
inline constexpr QLatin1StringView kJpegQuality{"jpeg_quality_preference"};  // integer 1..100

// Photo-share service.
inline constexpr QLatin1StringView kPhotoShareApiBase{"photoshare_api_base"};
inline constexpr QLatin1StringView kPhotoShareAppUrl{"photoshare_app_url"};

// The app's persistent flags.
inline constexpr QLatin1StringView kHasFinishedIntroduction{"hasFinishedIntroduction"};
inline constexpr QLatin1StringView kHasFinishedSaveIntroduction{"hasFinishedSaveIntroduction"};
inline constexpr QLatin1StringView kHasFinishedFirstUpload{"hasFinishedFirstUpload"};
inline constexpr QLatin1StringView kIsInfoView{"isInfoView"};

// The camera's self-timer, in seconds: 0 (off), 3 or 10.
inline constexpr QLatin1StringView kCameraSelfTimer{"camera_self_timer"};

// The folder the open-photo dialog showed last.
inline constexpr QLatin1StringView kLastPhotoFolder{"last_photo_folder"};

}  // namespace SettingsKeys
