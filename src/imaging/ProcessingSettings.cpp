/*
 * Builds a settings snapshot from the user defaults, with one key per catalogue effect read in
 * catalogue order.
 */
#include "imaging/ProcessingSettings.h"

#include "imaging/PlumeoImageProcessor.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"

ProcessingSettings ProcessingSettings::fromDefaults(const UserDefaults& defaults) {
    ProcessingSettings s;
    s.square = defaults.boolForKey(SettingsKeys::kRectMode);
    const QVariant vignetting = defaults.objectForKey(SettingsKeys::kVignetting);
    // A vignetting key with no value counts as on; any stored value is converted by
    // boolFromVariant.
    s.vignette = !vignetting.isValid() || UserDefaults::boolFromVariant(vignetting);
    const auto& catalogue = PlumeoImageProcessor::catalogue();
    for (size_t i = 0; i < kEffectCount; ++i) {
        const QString key = QString::fromLatin1(catalogue[i].key);
        const QVariant value = defaults.objectForKey(key);
        // A stored value wins; only an absent key falls back to the catalogue entry's onByDefault.
        s.effects[i] = value.isValid() ? UserDefaults::boolFromVariant(value) : catalogue[i].onByDefault;
    }
    return s;
}
