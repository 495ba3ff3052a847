// UserDefaults: typed settings kept as an XML property list (by default the app's Preferences.plist).
//
// Two layers: the persistent values (read from the file, changed by setObject, written by
// synchronize) and a volatile layer over them (setVolatileObject: seen by every reader, never
// written), which the command line uses to override settings for one run.
//
// Writers in any number of threads and processes never lose each other's values: synchronize()
// takes an flock on "<file>.lock" beside the file, reads the file again, applies the changes this
// object made since its last write (keys set or removed), writes the result to a locked temporary file
// ".<file>.plumeo-*.tmp", syncs it and moves it over the file, then lets go of the lock. Temporary
// files left behind by a program that was killed are removed by the next write.
//
// Thread: any; reads and writes are guarded by a lock inside. `standard()` is the process-wide store;
// until a program points it at a file it lives in memory only, so tests never touch real settings.
#pragma once

#include "platform/PropertyList.h"
#include "platform/Status.h"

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

    // Reads the file, dropping changes not yet written. A missing file is an empty store. A value
    // that cannot be read (an integer beyond 64 bits, say) reads as absent and is listed in
    // skippedValues(); every other value is kept. Otherwise the store is left empty and the Status
    // says why, in two cases that writes tell apart:
    //  - a file that cannot be read (no permission, not a regular file, an I/O error): a write
    //    fails the same way as long as that lasts, and never changes the file;
    //  - a file that was read but is damaged (not a property list with a dictionary at the top): a
    //    write finding it still so keeps it aside (".unreadable", or ".unreadable-N" when that name
    //    is taken) before replacing it.
    Status load();
    // The values the last load() left out because they cannot be read, minus those set or removed
    // since. A write leaves them out of the file too.
    QList<PropertyList::SkippedValue> skippedValues() const;

    QVariant objectForKey(const QString& key) const;  // invalid when absent
    // The defaults convention: booleans as they are, numbers non-zero, texts whose first character
    // after blanks, a sign and zeros is Y, y, T, t or 1-9; anything else (or absent) is false.
    bool boolForKey(const QString& key) const;
    // 0 when absent or not a number; a fraction is cut off, a number beyond qint64 gives 0.
    qint64 integerForKey(const QString& key) const;
    // For a setting with a fixed range: the value as a whole number from `min` to `max`, or `fallback`
    // when the key is absent. A value that is no such number (a text that does not read as one, a
    // boolean, nan, 1e300, a number outside the range) is an error that says so and that `fallback`
    // is used instead: callers take valueOr(fallback) and pass the warning on.
    Result<qint64> integerForKey(const QString& key, qint64 min, qint64 max, qint64 fallback) const;
    QString stringForKey(const QString& key) const;

    void setObject(const QVariant& value, const QString& key);  // an invalid value removes the key
    void removeObjectForKey(const QString& key);
    void setVolatileObject(const QVariant& value, const QString& key);
    QVariantMap persistentValues() const;

    // Writes this object's changes into the file as described above, and takes in what other writers
    // stored meanwhile. Success for a memory-only store and when nothing changed. On failure the file
    // is left as it was, the changes are kept for the next try, and the Status says why.
    Status synchronize();

    QString path() const { return path_; }

    static bool boolFromVariant(const QVariant& value);

private:
    Status writeChanges();  // under mutex_

    const QString path_;
    mutable std::shared_mutex mutex_;
    QVariantMap values_;
    QVariantMap volatile_;
    QVariantMap changes_;  // keys set (a valid value) or removed (an invalid one) since the last write
    QList<PropertyList::SkippedValue> skipped_;
};
