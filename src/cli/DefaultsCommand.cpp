/*
 * Implements the defaults command. runDefaultsCommand splits the arguments into an optional
 * settings-file path and plain words, then checks the verb and how many words follow it. For a
 * write it turns the value into a typed QVariant through typedValue, and it passes everything to
 * runOnFile. runOnFile loads the file and stops if it cannot be read, reports each skipped value,
 * then reads, deletes or sets the key and writes the file back with synchronize. Usage errors
 * return 2 before the file is opened; an unusable file or a missing key returns 1.
 */
#include "cli/DefaultsCommand.h"

#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QRegularExpression>
#include <QTextStream>
#include <cmath>
#include <limits>

namespace {

QString helpText() {
    return QStringLiteral(
               "Usage: plumeo-cli defaults [--defaults FILE] read [KEY]\n"
               "       plumeo-cli defaults [--defaults FILE] write KEY [-bool|-int|-float|-string] VALUE\n"
               "       plumeo-cli defaults [--defaults FILE] delete KEY\n"
               "Reads and changes the settings the app and 'plumeo-cli process' use.\n"
               "\n"
               "  read           every setting, as a property list\n"
               "  read KEY       one setting's value\n"
               "  write KEY V    stores V as text, or as the type given: -bool (YES/NO, true/false, 1/0),\n"
               "                 -int (a whole number), -float (a number), -string (text)\n"
               "  delete KEY     removes a setting\n"
               "  --defaults F   the settings file (default: the app's own, %1)\n"
               "  --help         this text\n"
               "\n"
               "Exit status: 0 done, 1 key not set or settings file unusable, 2 usage error.\n")
        .arg(UserDefaults::defaultPath());
}

// Both helpers return the exit status, so a caller can write `return usage(...)`; only usage adds
// the hint to try --help.
int usage(const QString& message) {
    QTextStream(stderr) << "plumeo-cli defaults: " << message << "\nTry 'plumeo-cli defaults --help'.\n";
    return 2;
}

int failure(const QString& message) {
    QTextStream(stderr) << "plumeo-cli defaults: " << message << '\n';
    return 1;
}

// The value a typed argument stands for, or why the text does not read as one.
Result<QVariant> typedValue(const QString& type, const QString& text) {
    if (type == u"-string") return QVariant(text);
    if (type == u"-bool") {
        // Lowercasing makes the words case-insensitive: "YES", "Yes" and "yes" all give true.
        const QString t = text.toLower();
        if (t == u"yes" || t == u"true" || t == u"1") return QVariant(true);
        if (t == u"no" || t == u"false" || t == u"0") return QVariant(false);
        return Status::error(QStringLiteral("-bool needs YES or NO, not '%1'").arg(text));
    }
    if (type == u"-int") {
        bool ok = false;
        // toLongLong fails both on text that is not a number and on a number out of range; the
        // pattern below tells them apart, e.g. "9223372036854775808" matches the digits and gets
        // the 64-bit message, while "12a" gets the whole-number message.
        const qint64 v = text.toLongLong(&ok);
        if (ok) return QVariant(v);
        // Stored as any other number it would no longer be the one given.
        static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
        if (digits.match(text).hasMatch())
            return Status::error(QStringLiteral("-int %1 does not fit in 64 bits (%2 to %3)")
                                     .arg(text)
                                     .arg(std::numeric_limits<qint64>::min())
                                     .arg(std::numeric_limits<qint64>::max()));
        return Status::error(QStringLiteral("-int needs a whole number, not '%1'").arg(text));
    }
    if (type == u"-float") {
        bool ok = false;
        const double v = text.toDouble(&ok);
        // isfinite refuses infinities and NaN, so only a finite number is ever stored.
        if (ok && std::isfinite(v)) return QVariant(v);
        return Status::error(QStringLiteral("-float needs a number, not '%1'").arg(text));
    }
    // A three-word write whose middle word is not one of the four types ends here, e.g. `write k
    // foo bar`, and the caller reports it as a usage error.
    return Status::error(QStringLiteral("unknown value type '%1'").arg(type));
}

// One value as `defaults read` prints it: texts and numbers as they are, true/false as 1/0,
// lists, dictionaries and other values as a property list.
QString printable(const QVariant& v) {
    // Only these four type ids print bare; any other type, including an integer held as something
    // other than LongLong, goes out as property-list XML.
    switch (v.typeId()) {
        case QMetaType::Bool:
            return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        case QMetaType::QString:
        case QMetaType::LongLong:
        case QMetaType::Double:
            return v.toString();
        default:
            return QString::fromUtf8(PropertyList::toXml(v)).trimmed();
    }
}

// Reads, writes or deletes `key` (read without a key: every setting) in the settings file `file`.
int runOnFile(const QString& file, const QString& verb, const QString& key, const QVariant& newValue) {
    // From here on, messages use defaults.path() rather than `file`, so they name the path as
    // UserDefaults holds it.
    UserDefaults defaults(file);
    // An unreadable file is never rewritten from here: that would replace the settings it holds.
    if (const Status loaded = defaults.load(); !loaded)
        return failure(
            QStringLiteral("cannot read the settings file %1: %2").arg(defaults.path(), loaded.message()));
    // A value that cannot be read is said once; the rest of the file is there to read and change.
    bool keySkipped = false;
    for (const PropertyList::SkippedValue& bad : defaults.skippedValues()) {
        QTextStream(stderr) << "plumeo-cli defaults: " << defaults.path() << ": ignoring " << bad.describe()
                            << '\n';
        // A skipped value's path lists the keys that lead to it; only a top-level entry named
        // exactly `key` counts, so a bad value nested inside `key` does not set the flag.
        keySkipped = keySkipped || bad.path == QVariantList{key};
    }

    if (verb == u"read") {
        if (key.isEmpty()) {
            // Reading everything prints one property-list document and succeeds even when the file
            // holds no settings.
            QTextStream(stdout) << PropertyList::toXml(defaults.persistentValues());
            return 0;
        }
        const QVariant v = defaults.objectForKey(key);
        if (!v.isValid())
            return failure((keySkipped ? QStringLiteral("the value of '%1' cannot be read")
                                       : QStringLiteral("the key '%1' is not set"))
                               .arg(key));
        QTextStream(stdout) << printable(v) << '\n';
        return 0;
    }
    if (verb == u"delete") {
        // A value that cannot be read is there to delete.
        if (!defaults.objectForKey(key).isValid() && !keySkipped)
            return failure(QStringLiteral("the key '%1' is not set").arg(key));
        // Deleting a key whose value could not be read still reaches this call, so a bad entry can
        // be cleared.
        defaults.removeObjectForKey(key);
    } else {
        defaults.setObject(newValue, key);
    }
    // Only delete and write get here, and the file is written back once, after the single change.
    if (const Status written = defaults.synchronize(); !written)
        return failure(
            QStringLiteral("cannot write the settings file %1: %2").arg(defaults.path(), written.message()));
    return 0;
}

}  // namespace

int runDefaultsCommand(const QStringList& arguments) {
    QString file;
    QStringList words;
    // --defaults may come before or after the verb, and --help anywhere wins over every other
    // word, even an unknown verb or a missing --defaults file.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == u"--help" || a == u"-h") {
            QTextStream(stdout) << helpText();
            return 0;
        }
        if (a == u"--defaults") {
            if (i + 1 >= arguments.size()) return usage(QStringLiteral("--defaults needs a file"));
            file = arguments[++i];
        } else if (a.startsWith(u"--defaults=")) {
            // 11 is the length of "--defaults=": "--defaults=x.plist" gives "x.plist", and
            // "--defaults=" gives an empty path, which later means the app's own file.
            file = a.mid(11);
        } else {
            words << a;
        }
    }
    if (words.isEmpty()) return usage(QStringLiteral("say read, write or delete"));
    const QString verb = words.takeFirst();

    QVariant newValue;
    if (verb == u"read") {
        if (words.size() > 1) return usage(QStringLiteral("read takes at most one key"));
    } else if (verb == u"write") {
        const QStringList types{"-bool", "-int", "-float", "-string"};
        // `write KEY -int` is refused as a missing value rather than storing the text "-int".
        if (words.size() == 2 && types.contains(words[1])) {
            return usage(QStringLiteral("%1 needs a value").arg(words[1]));
        } else if (words.size() == 2) {
            // A value given without a type is stored as text, so `write k 5` stores the string
            // "5".
            newValue = words[1];
        } else if (words.size() == 3) {
            const Result<QVariant> typed = typedValue(words[1], words[2]);
            if (!typed) return usage(typed.error());
            newValue = *typed;
        } else {
            return usage(QStringLiteral("write needs a key and a value"));
        }
    } else if (verb == u"delete") {
        if (words.size() != 1) return usage(QStringLiteral("delete needs one key"));
    } else {
        return usage(QStringLiteral("unknown action '%1'").arg(verb));
    }
    // value(0) is empty when no key follows, which is what a bare read needs.
    const QString key = words.value(0);
    // The key must be non-empty except for a bare read: `read ""` is refused, while `read` alone
    // lists every setting.
    if ((verb != u"read" || !words.isEmpty()) && key.isEmpty())
        return usage(QStringLiteral("the key is empty"));

    return runOnFile(file.isEmpty() ? UserDefaults::defaultPath() : file, verb, key, newValue);
}
