// PlumeoSetting: the app's four persistent flags, kept in the process-wide user defaults. Each getter
// reads the store afresh (a key never written reads NO); each setter stores the value and writes the
// settings file through at once, so a flag set just before an alert survives a quit with the alert
// still open.
//
// Thread: main. Holds no state of its own; the user defaults are shared with the rest of the app.
#pragma once

#include <QString>

class PlumeoSetting {
public:
    bool getHasFinishedIntroduction() const;
    void setHasFinishedIntroduction(bool value);
    bool getHasFinishedSaveIntroduction() const;
    void setHasFinishedSaveIntroduction(bool value);
    bool getHasFinishedFirstUpload() const;
    void setHasFinishedFirstUpload(bool value);
    bool getIsInfoView() const;
    void setIsInfoView(bool value);

private:
    static bool get(const QString& key);
    static void set(const QString& key, bool value);
};
