// photoshare-devserver: a small photo-share service on loopback, for tests and demos.
#include "devserver/DevServer.h"
#include "devserver/PhotoShareService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

namespace {
// The product's own application, accepted unless --app names others.
constexpr char kDefaultApp[] = "marvik-plumeo:k2vq8r0xwzt5ndm4a";
constexpr char kDefaultListen[] = "127.0.0.1:8931";
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("photoshare-devserver"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A small photo-share service for tests and demos."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("listen"),
                      QStringLiteral("Address and port (default %1).").arg(kDefaultListen),
                      QStringLiteral("HOST:PORT"), QString::fromLatin1(kDefaultListen)});
    parser.addOption({QStringLiteral("store"), QStringLiteral("Keep uploads in DIR (default: memory only)."),
                      QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("app"), QStringLiteral("Accept application ID with KEY (repeatable)."),
                      QStringLiteral("ID:KEY")});
    parser.addOption({QStringLiteral("max-body"), QStringLiteral("Largest accepted entry in bytes."),
                      QStringLiteral("BYTES"), QString::number(PhotoShareService::kDefaultMaxBody)});
    parser.process(app);

    QTextStream err(stderr);
    bool ok = false;
    const qint64 maxBody = parser.value(QStringLiteral("max-body")).toLongLong(&ok);
    if (!ok || maxBody <= 0) {
        err << "photoshare-devserver: --max-body wants a positive number\n";
        return 2;
    }
    PhotoShareService service(parser.value(QStringLiteral("store")), maxBody);
    QStringList apps = parser.values(QStringLiteral("app"));
    if (apps.isEmpty()) apps << QString::fromLatin1(kDefaultApp);
    for (const QString& a : apps) {
        const qsizetype colon = a.lastIndexOf(u':');
        if (colon <= 0 || colon == a.size() - 1) {
            err << "photoshare-devserver: --app wants ID:KEY, not '" << a << "'\n";
            return 2;
        }
        service.addApplication(a.left(colon), a.mid(colon + 1));
    }
    const QString listen = parser.value(QStringLiteral("listen"));
    const qsizetype colon = listen.lastIndexOf(u':');
    const quint16 port = colon > 0 ? listen.mid(colon + 1).toUShort(&ok) : 0;
    QHostAddress address(colon > 0 ? listen.left(colon).remove(u'[').remove(u']') : QString());
    if (colon <= 0 || !ok || address.isNull()) {
        err << "photoshare-devserver: --listen wants HOST:PORT with a numeric host, not '" << listen << "'\n";
        return 2;
    }
    DevServer server(&service);
    QString error;
    if (!server.start(address, port, &error)) {
        err << "photoshare-devserver: cannot listen on " << listen << ": " << error << '\n';
        return 1;
    }
    QTextStream(stdout) << "photoshare-devserver: listening on " << server.baseUrl() << Qt::endl;
    return app.exec();
}
