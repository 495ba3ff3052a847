/*
 * Parses the arguments of "plumeo-cli process" into a ProcessOptions. parseProcessOptions walks
 * the list once. takeOption separates each option's name from its value, setValue checks and
 * stores the options that take a value, and setSwitch handles the rest. checkOptions judges the
 * options as a whole at the end. The first error stops parsing, with its message in *error and no
 * options returned. processHelpText builds the usage text from the same effect catalogue that
 * --effect accepts.
 */
#include "cli/CliOptions.h"

#include "cli/CommandSupport.h"
#include "imaging/PlumeoImageProcessor.h"

#include <QThread>
#include <limits>

namespace {

QStringList effectNames() {
    QStringList names;
    // These catalogue names, plus "none" and "random", are the only values --effect accepts.
    for (const auto& e : PlumeoImageProcessor::catalogue()) names << QString::fromLatin1(e.name);
    return names;
}

bool takeInt(const QString& option, const QString& text, qint64 min, qint64 max, qint64* out,
             QString* error) {
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    // Non-numbers and values beyond qint64 fail through ok, and the rest fail on the bounds. For
    // example, "--quality 0" yields "--quality needs a whole number from 1 to 100, not '0'".
    if (!ok || v < min || v > max) {
        *error = QStringLiteral("%1 needs a whole number from %2 to %3, not '%4'")
                     .arg(option)
                     .arg(min)
                     .arg(max)
                     .arg(text);
        return false;
    }
    *out = v;
    return true;
}

// The options that take a value, as "--album DIR" or "--album=DIR".
const QStringList& optionsWithValue() {
    // Built once at first use and shared by takeOption, setValue's callers and
    // parseProcessOptions.
    static const QStringList names{"--album",    "--defaults", "--effect", "--seed",
                                   "--max-size", "--quality",  "--jobs",   "--report"};
    return names;
}

// Splits the option at args[*i] into its name and value: an inline "=value" (long options only), or
// the next argument for an option that takes one (then *i moves on to it).
bool takeOption(const QStringList& args, qsizetype* i, QString* name, QString* value, QString* error) {
    *name = args[*i];
    value->clear();
    bool hasInlineValue = false;
    // For example, "--album=DIR" gives the name "--album" and the value "DIR". "--album=" gives an
    // empty value, which is accepted. Short options are never split, so "-q=x" stays whole and is
    // reported as unknown.
    if (const qsizetype eq = name->indexOf(u'='); name->startsWith(QLatin1String("--")) && eq > 0) {
        *value = name->mid(eq + 1);
        name->truncate(eq);
        hasInlineValue = true;
    }
    if (optionsWithValue().contains(*name)) {
        if (hasInlineValue) return true;
        if (*i + 1 >= args.size()) {
            *error = QStringLiteral("%1 needs a value").arg(*name);
            return false;
        }
        *value = args[++*i];
    } else if (hasInlineValue) {
        *error = QStringLiteral("%1 takes no value").arg(*name);
        return false;
    }
    return true;
}

// Sets the switch `name` (an option without a value); false when it is not one.
bool setSwitch(const QString& name, ProcessOptions* o) {
    // Later switches override earlier ones: "--square --no-square" leaves square false.
    if (name == QLatin1String("--help") || name == QLatin1String("-h"))
        o->help = true;
    else if (name == QLatin1String("--square"))
        o->square = true;
    else if (name == QLatin1String("--no-square"))
        o->square = false;
    else if (name == QLatin1String("--vignette"))
        o->vignette = true;
    else if (name == QLatin1String("--no-vignette"))
        o->vignette = false;
    else if (name == QLatin1String("--quiet") || name == QLatin1String("-q"))
        o->quiet = true;
    else if (name == QLatin1String("--verbose") || name == QLatin1String("-v"))
        o->verbose = true;
    else
        return false;
    return true;
}

// Sets the option `name` of optionsWithValue() to `value`, checked.
bool setValue(const QString& name, const QString& value, ProcessOptions* o, QString* error) {
    qint64 n = 0;
    // Paths are stored as given. Only --report is checked later, by checkOptions.
    if (name == QLatin1String("--album")) {
        o->album = value;
    } else if (name == QLatin1String("--defaults")) {
        o->defaults = value;
    } else if (name == QLatin1String("--report")) {
        o->report = value;
    } else if (name == QLatin1String("--effect")) {
        const QStringList allowed = effectNames() + QStringList{"none", "random"};
        if (!allowed.contains(value)) {
            *error = QStringLiteral("unknown effect '%1' (one of %2)")
                         .arg(value, allowed.join(QStringLiteral(", ")));
            return false;
        }
        o->effect = value;
    } else if (name == QLatin1String("--seed")) {
        // Accepts the whole unsigned range, which fits in qint64 before the cast.
        if (!takeInt(name, value, 0, std::numeric_limits<unsigned>::max(), &n, error)) return false;
        o->seed = unsigned(n);
    } else if (name == QLatin1String("--max-size")) {
        // Each numeric option has its own bounds: size 1 to 16384, quality 1 to 100, jobs 1 to 64.
        if (!takeInt(name, value, 1, 16384, &n, error)) return false;
        o->maxSize = int(n);
    } else if (name == QLatin1String("--quality")) {
        if (!takeInt(name, value, 1, 100, &n, error)) return false;
        o->quality = int(n);
    } else if (name == QLatin1String("--jobs")) {
        if (!takeInt(name, value, 1, 64, &n, error)) return false;
        o->jobs = int(n);
    }
    return true;
}

// What the options say together: some picture (unless only the help is asked for), and a report
// that is not one of the pictures (it is written from the start: naming a picture would overwrite it).
bool checkOptions(const ProcessOptions& o, QString* error) {
    // "--help" alone needs no picture.
    if (!o.help && o.files.isEmpty()) {
        *error = QStringLiteral("no picture given");
        return false;
    }
    // A report of "-" is not a file, so it is not compared with the pictures.
    if (!o.report.isEmpty() && o.report != QLatin1String("-")) {
        for (const QString& file : o.files) {
            // Uses sameFile rather than comparing text, so that the same file named two different
            // ways is caught.
            if (sameFile(o.report, file)) {
                *error = QStringLiteral("--report %1 is the picture %2").arg(o.report, file);
                return false;
            }
        }
    }
    return true;
}

}  // namespace

QString processHelpText() {
    return QStringLiteral(
               "Usage: plumeo-cli process [options] FILE...\n"
               "Gives each picture the Plumeo look and saves it to the album.\n"
               "\n"
               "  --album DIR        album folder (default: %1)\n"
               "  --defaults FILE    settings to read (default: the app's own, %2)\n"
               "  --square           crop a centred square      --no-square    keep the whole picture\n"
               "  --vignette         darken the edges           --no-vignette  leave the edges alone\n"
               "  --effect NAME      %3,\n"
               "                     none (no colour effect) or random (from all eight);\n"
               "                     default: one of those enabled in the settings\n"
               "  --seed N           the same random choices for every picture (default: time + index)\n"
               "  --max-size N       longest side in pixels (default 801)\n"
               "  --quality Q        album JPEG quality 1-100 (default: the settings' value, else 90)\n"
               "  --jobs N           pictures processed at once (default: %4, the number of cores)\n"
               "  --report FILE|-    one JSON object per picture, a line each\n"
               "  --quiet            no progress bar and no line per picture; errors are still shown\n"
               "  --verbose          the processing log on standard error\n"
               "  --help             this text\n"
               "\n"
               "Exit status: 0 every picture saved, 1 some picture failed, 2 usage error.\n")
        .arg(QStringLiteral("~/Pictures/Plumeo"), QStringLiteral("~/.config/Plumeo/Preferences.plist"),
             effectNames().join(QStringLiteral(", ")))
        .arg(QThread::idealThreadCount());
}

std::optional<ProcessOptions> parseProcessOptions(const QStringList& args, QString* error) {
    ProcessOptions o;
    // The default is the core count, raised to 1 when Qt reports none.
    o.jobs = std::max(1, QThread::idealThreadCount());
    bool filesOnly = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // A lone "-" counts as a file name. After "--", every argument is a file, even "--help".
        if (filesOnly || !arg.startsWith(u'-') || arg == u'-') {
            o.files << arg;
        } else if (arg == QLatin1String("--")) {
            filesOnly = true;
        } else {
            QString name, value;
            // takeOption may advance i past the value it consumed, so the loop resumes after it.
            if (!takeOption(args, &i, &name, &value, error)) return std::nullopt;
            if (optionsWithValue().contains(name)) {
                if (!setValue(name, value, &o, error)) return std::nullopt;
            } else if (!setSwitch(name, &o)) {
                *error = QStringLiteral("unknown option %1").arg(name);
                return std::nullopt;
            }
        }
    }
    // Checked only after every argument is read, so "--report" may be given before or after the
    // pictures it names.
    if (!checkOptions(o, error)) return std::nullopt;
    return o;
}
