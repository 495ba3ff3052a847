// plumeo-settings-preview: the settings table alone in a window, so that a settings list can be looked
// at (and tried) without the rest of the app. Shows the bundle's "Root" list, or the list named on the
// command line; with --screenshot it draws the whole table offscreen into a PNG and exits.
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "platform/widgets/NavigationStack.h"
#include "preferences/PreferenceList.h"
#include "preferences/QVRPreferenceTableViewController.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLoggingCategory>
#include <QPixmap>
#include <QTextStream>

namespace {
// The offscreen platform warns that it cannot pass window size hints on; that says nothing about the
// picture, so it is dropped. Every other message goes out as usual.
QtMessageHandler g_defaultHandler = nullptr;
void quietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("propagateSizeHints"))) return;
    g_defaultHandler(type, context, message);
}

void say(const QString& line) { QTextStream(stderr) << "plumeo-settings-preview: " << line << '\n'; }
}  // namespace

int main(int argc, char** argv) {
    // A screenshot needs no display: pick the offscreen platform before Qt starts.
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--screenshot") == 0 && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    g_defaultHandler = qInstallMessageHandler(quietOffscreen);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Plumeo"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Shows a settings list (default: the app's own) as the settings screen."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("PLIST"), QStringLiteral("the settings list to show"),
                                 QStringLiteral("[PLIST]"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("draw the table into FILE.png and exit"),
                                        QStringLiteral("FILE.png"));
    const QCommandLineOption defaultsFile(
        QStringLiteral("defaults"),
        QStringLiteral("the settings file the rows read and change (default: the app's own)"),
        QStringLiteral("FILE"));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("the table's log on standard error"));
    parser.addOptions({screenshot, defaultsFile, verbose});
    if (!parser.parse(QCoreApplication::arguments())) {
        say(parser.errorText());
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
    if (parser.positionalArguments().size() > 1) {
        say(QStringLiteral("give at most one settings list"));
        return 2;
    }
    if (!parser.isSet(verbose)) QLoggingCategory::setFilterRules(QStringLiteral("plumeo.info=false"));

    auto defaults = std::make_unique<UserDefaults>(parser.isSet(defaultsFile) ? parser.value(defaultsFile)
                                                                              : UserDefaults::defaultPath());
    QString error;
    if (!defaults->load(&error))
        say(QStringLiteral("%1 cannot be read (%2); showing the defaults").arg(defaults->path(), error));
    UserDefaults::setStandard(std::move(defaults));

    const QString path = parser.positionalArguments().isEmpty()
                             ? Bundle::pathForResource(QStringLiteral("Root"), QStringLiteral("plist"))
                             : parser.positionalArguments().first();
    std::optional<QVariantMap> list;
    if (path.isEmpty())
        error = QStringLiteral("the app's settings list is missing");
    else
        list = readPreferenceList(path, &error);
    if (!list) say(error);

    NavigationStack window;
    auto* table = new QVRPreferenceTableViewController;
    window.pushViewController(table, false);
    table->setDataProvider(list);
    // The list's own "title" (lower case) names the window; without one, say what this is.
    if (window.windowTitle().isEmpty()) window.setWindowTitle(QStringLiteral("Plumeo Settings"));
    window.setRightButton(QStringLiteral("Done"), [&window] { window.close(); });

    if (parser.isSet(screenshot)) {
        window.resize(320, NavigationStack::kBarHeight + std::max(436, table->tableView()->contentHeight()));
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        QCoreApplication::processEvents();
        if (!window.grab().save(parser.value(screenshot), "PNG")) {
            say(QStringLiteral("cannot write %1").arg(parser.value(screenshot)));
            return 1;
        }
        return list ? 0 : 1;
    }
    window.resize(320, 480);
    window.show();
    return app.exec();
}
