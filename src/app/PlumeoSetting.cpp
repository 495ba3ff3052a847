/*
 * Backs the four flag accessors with two static helpers over the shared user defaults. get reads a
 * boolean for a key, and set stores the value and then asks the store to synchronize so that it
 * reaches the settings file at once. Each public getter or setter only passes its own settings key
 * to one of these helpers.
 */
#include "app/PlumeoSetting.h"

#include "platform/Log.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"

bool PlumeoSetting::get(const QString& key) { return UserDefaults::standard().boolForKey(key); }

void PlumeoSetting::set(const QString& key, bool value) {
    UserDefaults& defaults = UserDefaults::standard();
    // The value goes into the in-memory store first, so getters later in this run see it before
    // the write-out below and even if that write-out fails.
    defaults.setObject(value, key);
    // The flag is kept in memory either way; a settings file that cannot be written only means that
    // the hint may come again at the next launch.
    if (const Status saved = defaults.synchronize(); !saved)
        plumeoLog(QStringLiteral("Cannot save the settings: %1").arg(saved.message()));
}

bool PlumeoSetting::getHasFinishedIntroduction() const { return get(SettingsKeys::kHasFinishedIntroduction); }
void PlumeoSetting::setHasFinishedIntroduction(bool value) {
    set(SettingsKeys::kHasFinishedIntroduction, value);
}
bool PlumeoSetting::getHasFinishedSaveIntroduction() const {
    return get(SettingsKeys::kHasFinishedSaveIntroduction);
}
void PlumeoSetting::setHasFinishedSaveIntroduction(bool value) {
    set(SettingsKeys::kHasFinishedSaveIntroduction, value);
}
bool PlumeoSetting::getHasFinishedFirstUpload() const { return get(SettingsKeys::kHasFinishedFirstUpload); }
void PlumeoSetting::setHasFinishedFirstUpload(bool value) {
    set(SettingsKeys::kHasFinishedFirstUpload, value);
}
bool PlumeoSetting::getIsInfoView() const { return get(SettingsKeys::kIsInfoView); }
void PlumeoSetting::setIsInfoView(bool value) { set(SettingsKeys::kIsInfoView, value); }
