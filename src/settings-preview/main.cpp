// plumeo-settings-preview: the settings table alone in a window, so that a settings list can be looked
// at (and tried) without the rest of the app. Shows the bundle's "Root" list, or the list named on the
// command line. With --screenshot it draws the window offscreen into a PNG, with --dump it prints the
// table as JSON, and exits. What is wrong with the list (skipped entries and why) goes to standard
// error in every mode; a list with nothing to show ends the program with status 1.
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "platform/widgets/NavigationStack.h"
#include "preferences/PreferenceList.h"
#include "preferences/QVRPreferenceCell.h"
#include "preferences/QVRPreferenceTableViewController.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPixmap>
#include <QTextStream>
#include <memory>
#include <optional>

namespace {
// The offscreen platform warns that it cannot pass window size hints on; that says nothing about the
// picture, so it is dropped. Every other message goes out as usual.
QtMessageHandler g_defaultHandler = nullptr;
void quietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("propagateSizeHints"))) return;
    g_defaultHandler(type, context, message);
}

void say(const QString& line) { QTextStream(stderr) << "plumeo-settings-preview: " << line << '\n'; }

// One JSON value on one line (a text, number, true/false, null, or a list or dictionary value).
QByteArray json(const QJsonValue& value) {
    const QByteArray list = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return list.mid(1, list.size() - 2);
}

QByteArray jsonText(const QString& text) { return text.isEmpty() ? "null" : json(text); }

// The table as it is shown, as JSON with its entries in reading order: the list's title, then each
// section with its header and footer and its rows, one row a line with its type, title, key and the
// value the row shows (stored, else "Value", else "DefaultValue"); null where there is none.
QByteArray dump(const QVRPreferenceTableViewController& screen) {
    const TableView* table = screen.tableView();
    QByteArray out = "{\n  \"title\": " + jsonText(screen.windowTitle()) + ",\n  \"sections\": [";
    for (int s = 0; s < table->numberOfSections(); ++s) {
        out += QByteArray(s ? "," : "") +
               "\n    {\n      \"header\": " + jsonText(table->headerTextInSection(s)) +
               ",\n      \"footer\": " + jsonText(table->footerTextInSection(s)) + ",\n      \"rows\": [";
        const int rows = table->numberOfRowsInSection(s);
        for (int r = 0; r < rows; ++r) {
            const auto* cell = qobject_cast<const QVRPreferenceCell*>(table->cellForRowAtIndexPath({s, r}));
            const QVariant value = cell ? cell->value() : QVariant();
            out += QByteArray(r ? "," : "") +
                   "\n        {\"type\": " + jsonText(cell ? cell->type() : QString()) +
                   ", \"title\": " + jsonText(cell ? cell->title() : QString()) +
                   ", \"key\": " + jsonText(cell ? cell->key() : QString()) +
                   ", \"value\": " + (value.isValid() ? json(QJsonValue::fromVariant(value)) : "null") + "}";
        }
        out += QByteArray(rows ? "\n      " : "") + "]\n    }";
    }
    return out + "\n  ]\n}\n";
}

// What the command line asks for.
struct Options {
    QString list;                       // the settings list to show; empty: the bundle's "Root"
    std::optional<QString> screenshot;  // the PNG to draw the window into
    bool dump = false;                  // print the table as JSON
    QString defaults;                   // the settings file; empty: the app's own
    bool verbose = false;
};

// Reads the command line; --help shows the help and exits. None after saying what is wrong with it.
std::optional<Options> readCommandLine() {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Shows a settings list (default: the app's own) as the settings screen.\n"
        "Entries of the list that cannot be shown are named on standard error, with the reason;\n"
        "a list without a usable \"PreferenceSpecifiers\" ends the program with status 1."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("PLIST"), QStringLiteral("the settings list to show"),
                                 QStringLiteral("[PLIST]"));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("draw the window (320x480, as it first shows on screen) into FILE.png and exit"),
        QStringLiteral("FILE.png"));
    const QCommandLineOption dumpTable(
        QStringLiteral("dump"),
        QStringLiteral("print the table as JSON on standard output and exit: {\"title\", \"sections\": "
                       "[{\"header\", \"footer\", \"rows\": [{\"type\", \"title\", \"key\", "
                       "\"value\"}]}]}, where \"value\" is what the row shows (the stored value, else "
                       "the row's \"Value\", else its \"DefaultValue\") and null stands for none"));
    const QCommandLineOption defaultsFile(
        QStringLiteral("defaults"),
        QStringLiteral("the settings file the rows read and change (default: the app's own)"),
        QStringLiteral("FILE"));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("also the table's log on standard error"));
    parser.addOptions({screenshot, dumpTable, defaultsFile, verbose});
    if (!parser.parse(QCoreApplication::arguments())) {
        say(parser.errorText());
        return std::nullopt;
    }
    if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
    if (parser.positionalArguments().size() > 1) {
        say(QStringLiteral("give at most one settings list"));
        return std::nullopt;
    }
    Options options{parser.positionalArguments().value(0), std::nullopt, parser.isSet(dumpTable),
                    parser.value(defaultsFile), parser.isSet(verbose)};
    if (parser.isSet(screenshot)) options.screenshot = parser.value(screenshot);
    return options;
}

// Points the process-wide settings at `file` (empty: the app's own), saying what cannot be read.
void useSettings(const QString& file) {
    auto defaults = std::make_unique<UserDefaults>(file.isEmpty() ? UserDefaults::defaultPath() : file);
    if (const Status loaded = defaults->load(); !loaded)
        say(QStringLiteral("%1 cannot be read (%2); showing the defaults")
                .arg(defaults->path(), loaded.message()));
    for (const PropertyList::SkippedValue& bad : defaults->skippedValues())
        say(QStringLiteral("%1: ignoring %2").arg(defaults->path(), bad.describe()));
    UserDefaults::setStandard(std::move(defaults));
}

// Prints the table and draws the window, as far as asked; returns the exit status.
int writeOutputs(NavigationStack& window, const QVRPreferenceTableViewController& table, const Options& o) {
    if (o.dump) {
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly) || out.write(dump(table)) < 0 || !out.flush()) {
            say(QStringLiteral("cannot write the dump: %1").arg(out.errorString()));
            return 1;
        }
    }
    if (o.screenshot) {
        // The window at its own size, as a user first sees it: the picture costs the same for a
        // list of any length.
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        QCoreApplication::processEvents();
        if (!window.grab().save(*o.screenshot, "PNG")) {
            say(QStringLiteral("cannot write %1").arg(*o.screenshot));
            return 1;
        }
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    // A screenshot, a dump or the help needs no display: pick the offscreen platform before Qt starts.
    for (int i = 1; i < argc; ++i)
        for (const char* headless : {"--screenshot", "--dump", "--help", "-h"})
            if (qstrcmp(argv[i], headless) == 0 && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
    g_defaultHandler = qInstallMessageHandler(quietOffscreen);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Plumeo"));

    const std::optional<Options> options = readCommandLine();
    if (!options) return 2;
    if (!options->verbose) QLoggingCategory::setFilterRules(QStringLiteral("plumeo.info=false"));
    useSettings(options->defaults);

    const QString path = options->list.isEmpty()
                             ? Bundle::pathForResource(QStringLiteral("Root"), QStringLiteral("plist"))
                             : options->list;
    const Result<QVariantMap> list =
        path.isEmpty()
            ? Result<QVariantMap>(Status::error(QStringLiteral("the app's settings list is missing")))
            : readPreferenceList(path);
    if (!list) {
        say(list.error());
        return 1;
    }

    NavigationStack window;
    auto* table = new QVRPreferenceTableViewController;
    QObject::connect(table, &QVRPreferenceTableViewController::valueNotSaved, table,
                     [](const QString& key, const QString& reason) {
                         say(QStringLiteral("cannot save the setting %1: %2").arg(key, reason));
                     });
    window.pushViewController(table, false);
    table->setDataProvider(list.asOptional());
    // Deliver what building the rows posted (a request per row): Qt takes time in proportion to the
    // number of waiting events to destroy each widget that still has some, which for a list of
    // thousands of rows adds seconds at exit.
    QCoreApplication::sendPostedEvents();
    const QString name = QFileInfo(path).fileName();
    for (const QString& warning : table->warnings()) say(QStringLiteral("%1: %2").arg(name, warning));
    if (!table->groups() || table->groups()->isEmpty()) {
        say(QStringLiteral("%1 has no usable \"PreferenceSpecifiers\"; nothing to show").arg(name));
        return 1;
    }
    // The list's own "title" (lower case) names the window; without one, say what this is.
    if (window.windowTitle().isEmpty()) window.setWindowTitle(QStringLiteral("Plumeo Settings"));
    window.setRightButton(QStringLiteral("Done"), [&window] { window.close(); });

    window.resize(320, 480);
    if (options->dump || options->screenshot) return writeOutputs(window, *table, *options);
    window.show();
    return app.exec();
}
