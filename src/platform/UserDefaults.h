// UserDefaults: typed settings kept as an XML property list (by default the app's Preferences.plist).
//
// Two layers: the persistent values (read from the file, changed by setObject, written by
// synchronize) and a volatile layer over them (setVolatileObject: seen by every reader, never
// written), which the command line uses to override settings for one run.
//
// Thread: any; reads and writes are guarded by a lock inside. `standard()` is the process-wide store;
// until a program points it at a file it lives in memory only, so tests never touch real settings.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <shared_mutex>

class UserDefaults {
public:
    // Memory only when `path` is empty.
    explicit UserDefaults(QString path = {});

    static UserDefaults& standard();
    // Replaces the process-wide store (call from the main thread before any other thread reads it).
    static void setStandard(std::unique_ptr<UserDefaults> defaults);
    // The file the app and the command line share by default.
    static QString defaultPath();

    // Reads the file. A missing file is an empty store. An unreadable one leaves the store empty,
    // returns false with *error, and is kept aside (".unreadable", or ".unreadable-N" when that name
    // is taken) before the first write replaces it.
    bool load(QString* error = nullptr);

    QVariant objectForKey(const QString& key) const;  // invalid when absent
    // The defaults convention: booleans as they are, numbers non-zero, texts whose first character
    // after blanks, a sign and zeros is Y, y, T, t or 1-9; anything else (or absent) is false.
    bool boolForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;  // 0 when absent or not a number
    QString stringForKey(const QString& key) const;

    void setObject(const QVariant& value, const QString& key);  // an invalid value removes the key
    void removeObjectForKey(const QString& key);
    void setVolatileObject(const QVariant& value, const QString& key);
    QVariantMap persistentValues() const;

    // Writes the persistent values atomically (temp file + rename). True for a memory-only store.
    bool synchronize(QString* error = nullptr);

    QString path() const { return path_; }

    static bool boolFromVariant(const QVariant& value);

private:
    const QString path_;
    mutable std::shared_mutex mutex_;
    QVariantMap values_;
    QVariantMap volatile_;
    bool keepAside_ = false;  // the file on disk could not be read: save a copy before replacing it
};
