// plumeo: the camera app. Reads the command line, points the settings and the album where asked, and
// hands over to PlumeoAppDelegate.
#include "app/PlumeoAppDelegate.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/widgets/AlertView.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTextStream>

namespace {
void say(const QString& line) { QTextStream(stderr) << "plumeo: " << line << '\n'; }
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Plumeo"));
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
    if (!parser.parse(QCoreApplication::arguments())) {
        say(parser.errorText());
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version"))) parser.showVersion();
    if (!parser.positionalArguments().isEmpty()) {
        say(QStringLiteral("unexpected argument '%1' (see --help)")
                .arg(parser.positionalArguments().first()));
        return 2;
    }

    if (parser.isSet(resources)) Bundle::setBundleFolder(parser.value(resources));
    auto store = std::make_unique<UserDefaults>(parser.isSet(defaults) ? parser.value(defaults)
                                                                       : UserDefaults::defaultPath());
    QString settingsProblem;
    if (const Status loaded = store->load(); !loaded) {
        settingsProblem = loaded.message();
        say(settingsProblem);
    }
    UserDefaults::setStandard(std::move(store));

    PlumeoAppDelegate::Options options;
    options.shoot = parser.value(shoot);
    options.album = parser.value(album);
    PlumeoAppDelegate delegate(options);
    delegate.applicationDidFinishLaunching();
    if (!settingsProblem.isEmpty()) {
        auto* alert = new AlertView(
            QStringLiteral("Settings Reset"),
            QStringLiteral("The settings file could not be read, so Plumeo starts with its defaults. "
                           "The old file was kept aside.\n%1")
                .arg(settingsProblem),
            QStringLiteral("Close"), {}, delegate.window());
        alert->show();
    }
    return app.exec();
}
