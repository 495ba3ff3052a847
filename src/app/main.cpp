// plumeo: the camera app. Reads the command line, points the settings and the album where asked, and
// hands over to PlumeoAppDelegate.
#include "PlumeoVersion.h"
#include "app/PlumeoAppDelegate.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/QuitSignals.h"
#include "platform/UserDefaults.h"
#include "platform/widgets/AlertView.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTextStream>

namespace {
// Every message goes to standard error as one line prefixed "plumeo: ", which keeps standard
// output free.
void say(const QString& line) { QTextStream(stderr) << "plumeo: " << line << '\n'; }
}  // namespace

int main(int argc, char** argv) {
    // --help and --version need no display: give them the offscreen platform before Qt starts.
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--help") == 0 || qstrcmp(argv[i], "-h") == 0 ||
            qstrcmp(argv[i], "--version") == 0 || qstrcmp(argv[i], "-v") == 0)
            qputenv("QT_QPA_PLATFORM", "offscreen");
    // Without a display Qt would abort with a page of plugin names: say it in one line instead.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        // Exits with 1 before any QApplication exists. Status 2 is kept for usage errors below.
        say(QStringLiteral("no display to open a window on (plumeo-cli works without one)"));
        return 1;
    }
    // Built only after the checks above, because QT_QPA_PLATFORM must be set before QApplication
    // reads it.
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Plumeo"));
    // showVersion prints this value for --version.
    QCoreApplication::setApplicationVersion(QStringLiteral(PLUMEO_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("plumeo"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Plumeo, the photo-effect camera: every picture taken gets the Plumeo look and is "
                       "kept in the album."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption shoot(QStringLiteral("shoot"),
                                   QStringLiteral("take FILE (a JPEG or PNG picture) as the first shot"),
                                   QStringLiteral("FILE"));
    const QCommandLineOption defaults(
        QStringLiteral("defaults"),
        QStringLiteral("the settings file (default: %1)").arg(UserDefaults::defaultPath()),
        QStringLiteral("FILE"));
    const QCommandLineOption album(
        QStringLiteral("album"),
        QStringLiteral("the folder pictures are saved in (default: Pictures/Plumeo)"), QStringLiteral("DIR"));
    const QCommandLineOption resources(
        QStringLiteral("resources"),
        QStringLiteral("take every resource (artwork, sound, settings list) from DIR"),
        QStringLiteral("DIR"));
    parser.addOptions({shoot, defaults, album, resources});
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("a picture to take as the first shot (as --shoot FILE)"),
                                 QStringLiteral("[FILE]"));
    // parse() is used rather than process(), so a bad option ends with one line from say() and
    // status 2 instead of Qt's own message and exit.
    if (!parser.parse(QCoreApplication::arguments())) {
        say(parser.errorText());
        return 2;
    }
    // parse() does not act on help or version. showHelp(0) and showVersion() print their text and
    // end the process.
    if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version"))) parser.showVersion();
    const QStringList files = parser.positionalArguments();
    // For example, "plumeo a.jpg b.jpg" and "plumeo --shoot a.jpg b.jpg" both end here with status
    // 2.
    if (files.size() > 1 || (!files.isEmpty() && parser.isSet(shoot))) {
        say(QStringLiteral("give one picture to take, as FILE or --shoot FILE (see --help)"));
        return 2;
    }

    // Set before anything else is built, so later lookups of artwork, sound and the settings list
    // read from DIR.
    if (parser.isSet(resources)) Bundle::setBundleFolder(parser.value(resources));
    auto store = std::make_unique<UserDefaults>(parser.isSet(defaults) ? parser.value(defaults)
                                                                       : UserDefaults::defaultPath());
    QString settingsProblem;
    // A load failure does not stop the start. The message is kept for the Settings Reset alert,
    // and the store is installed anyway.
    if (const Status loaded = store->load(); !loaded) {
        settingsProblem = loaded.message();
        say(settingsProblem);
    }
    // Each value the store skipped is reported on its own line, prefixed with the settings file's
    // path.
    for (const PropertyList::SkippedValue& bad : store->skippedValues())
        say(QStringLiteral("%1: ignoring %2").arg(store->path(), bad.describe()));
    // Installed before the delegate is built, so every read of UserDefaults::standard() from here
    // on sees this store.
    UserDefaults::setStandard(std::move(store));

    PlumeoAppDelegate::Options options;
    // A positional FILE wins, otherwise --shoot's value. When neither is given, value() returns an
    // empty string.
    options.shoot = files.isEmpty() ? parser.value(shoot) : files.first();
    options.album = parser.value(album);
    PlumeoAppDelegate delegate(options);
    // Launched before the quit handler is installed, because the handler closes delegate.window().
    delegate.applicationDidFinishLaunching();
    // A logout, Ctrl+C or a closed terminal quits as Ctrl+Q does: a picture in flight is saved first.
    if (const Status watched = QuitSignals::install([&delegate](int) { delegate.window()->close(); });
        !watched)
        say(watched.message());
    // The alert is parented to the main window, so it shows over it once the event loop starts.
    if (!settingsProblem.isEmpty()) {
        auto* alert = new AlertView(
            QStringLiteral("Settings Reset"),
            QStringLiteral("The settings file could not be read, so Plumeo starts with its defaults. "
                           "A damaged file is kept aside before new settings replace it.\n%1")
                .arg(settingsProblem),
            QStringLiteral("Close"), {}, delegate.window());
        alert->show();
    }
    return app.exec();
}
