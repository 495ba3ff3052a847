// photoshare-devserver: a small, self-hostable photo-share service (see --help).
#include "devserver/AtomEntryReader.h"
#include "devserver/DevServer.h"
#include "devserver/HttpExchange.h"
#include "devserver/JpegCheck.h"
#include "devserver/PhotoShareService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>

#include <sys/signalfd.h>
#include <unistd.h>

namespace {
// The product's own application, accepted unless --app names others.
constexpr char kDefaultApp[] = "marvik-plumeo:k2vq8r0xwzt5ndm4a";
constexpr char kDefaultListen[] = "127.0.0.1:8931";

// Builds the limits table of the help text from the constants of the parts that enforce them, so
// the figures printed are the ones the code uses.
QString limitsText() {
    // QString::arg fills the lowest-numbered placeholder left, so the .arg calls below follow the
    // numbers %1 to %15 and not their order in the text: %13 appears before %14 and %15 and is
    // still filled by the thirteenth call. With a clock skew of 300 s, for example, %11 reads 5
    // and %15 reads 10.
    return QStringLiteral(
               "\n\nLimits (a request beyond one is refused with the status shown):\n"
               "  entry size                --max-body (413, before any of it is read)\n"
               "  open connections          --max-connections (more wait to be accepted)\n"
               "  pictures checked at once  --workers (more wait their turn)\n"
               "  request head              %1 KiB, sent within %2 s (400, 408)\n"
               "  a silent client           cut off after %3 s; a whole request within %4 s (408)\n"
               "  after a reply             what the client still sends is dropped for %5 s\n"
               "  picture                   a complete JPEG of at most %6 million pixels, %7 scans\n"
               "                            and %8 MiB of decoder memory (400)\n"
               "  title, nickname           %9 characters each (400)\n"
               "  user name                 %10 characters (401)\n"
               "  X-WSSE Created            within %11 minutes of the server's clock; each nonce\n"
               "                            once per user; %14 nonces in %15 minutes (401)\n"
               "  gallery                   %12 uploads a page (GET /?page=N)\n"
               "  out of file descriptors   stops accepting; tries again when a connection closes\n"
               "                            or after %13 ms\n"
               "\nThe store folder holds the pictures (<id>.jpg) and their records (uploads.sqlite,\n"
               "with -wal and -shm files beside it). Stop the server before copying the folder.")
        .arg(HttpExchange::kMaxHead / 1024)
        .arg(HttpExchange::kHeadTimeoutMs / 1000)
        .arg(HttpExchange::kIdleTimeoutMs / 1000)
        .arg(HttpExchange::kRequestTimeoutMs / 1000)
        .arg(HttpExchange::kLingerMs / 1000)
        .arg(JpegCheck::kMaxPixels / 1'000'000)
        .arg(JpegCheck::kMaxScans)
        .arg(JpegCheck::kMaxDecoderMemory / (1024 * 1024))
        .arg(AtomEntryReader::kMaxTextLength)
        .arg(PhotoShareService::kMaxUserLength)
        .arg(PhotoShareService::kMaxClockSkew / 60)
        .arg(PhotoShareService::kPageSize)
        .arg(DevServer::kAcceptRetryMs)
        .arg(PhotoShareService::kMaxNonces)
        .arg(2 * PhotoShareService::kMaxClockSkew / 60);
}

// SIGINT and SIGTERM end the event loop, so that checks and commits in flight finish first. Blocked
// here, before any thread starts, so that every thread leaves them to the signalfd.
int blockStopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // The mask is per thread and threads created later inherit it, so SIGINT and SIGTERM stay
    // pending for the signalfd rather than ending the process or landing on a worker thread.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // Gives -1 when signalfd fails; main checks for that before watching it.
    return signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

// Base-10 parse, written to *value even when refused: "8" passes; "0", "-3", "12k" and numbers
// beyond qint64 fail.
bool positive(const QString& text, qint64* value) {
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok && *value > 0;
}

// The command line once checked; address and port are split out of listen, which is kept as typed
// for messages.
struct Options {
    QString listen;  // as given
    QHostAddress address;
    quint16 port = 0;
    QString store;
    QList<std::pair<QString, QString>> apps;  // ID, key
    qint64 maxBody = 0;
    qint64 maxConnections = 0;
    qint64 workers = 0;
};

// listen, max-body, max-connections and workers have defaults, so parser.value() always gives them
// text; store and app have none, so store reads empty and app gives an empty list when not given.
void addOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("A small photo-share service: takes WSSE-signed uploads from Plumeo and shows them "
                       "in a gallery at /.") +
        limitsText());
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("listen"),
         QStringLiteral("Address and port (default %1; 0.0.0.0:PORT for the whole LAN, port 0 for "
                        "any free port).")
             .arg(kDefaultListen),
         QStringLiteral("HOST:PORT"), QString::fromLatin1(kDefaultListen)});
    parser.addOption({QStringLiteral("store"),
                      QStringLiteral("Keep uploads in DIR (default: a temporary folder, removed at exit)."),
                      QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("app"),
                      QStringLiteral("Accept application ID with KEY (repeatable; default: Plumeo's own)."),
                      QStringLiteral("ID:KEY")});
    parser.addOption({QStringLiteral("max-body"),
                      QStringLiteral("Largest accepted entry in bytes (default %1).")
                          .arg(PhotoShareService::kDefaultMaxBody),
                      QStringLiteral("BYTES"), QString::number(PhotoShareService::kDefaultMaxBody)});
    parser.addOption(
        {QStringLiteral("max-connections"),
         QStringLiteral("Most connections open at once (default %1).").arg(DevServer::kDefaultMaxConnections),
         QStringLiteral("N"), QString::number(DevServer::kDefaultMaxConnections)});
    parser.addOption(
        {QStringLiteral("workers"),
         QStringLiteral("Threads that check pictures (default %1).").arg(PhotoShareService::kDefaultWorkers),
         QStringLiteral("N"), QString::number(PhotoShareService::kDefaultWorkers)});
}

// The options as given, or refused with what is wrong with them.
devserver::Result<Options> readOptions(const QCommandLineParser& parser) {
    using devserver::Status;
    // Checks run in order and the first failure is the one reported; main exits with 2 for any of
    // them.
    Options o;
    if (!positive(parser.value(QStringLiteral("max-body")), &o.maxBody))
        return Status::refused(QStringLiteral("--max-body wants a positive number"));
    if (!positive(parser.value(QStringLiteral("max-connections")), &o.maxConnections) ||
        o.maxConnections > 100'000)
        return Status::refused(QStringLiteral("--max-connections wants a number from 1 to 100000"));
    if (!positive(parser.value(QStringLiteral("workers")), &o.workers) || o.workers > 64)
        return Status::refused(QStringLiteral("--workers wants a number from 1 to 64"));
    QStringList apps = parser.values(QStringLiteral("app"));
    // The built-in application is used only when no --app is given; one --app replaces it rather
    // than adding to it.
    if (apps.isEmpty()) apps << QString::fromLatin1(kDefaultApp);
    for (const QString& a : apps) {
        // Split at the last colon, so an ID may contain colons and a key may not: "a:b:c" gives ID
        // "a:b" and key "c". A missing colon (-1), an empty ID (0) or an empty key (last
        // character) are refused.
        const qsizetype c = a.lastIndexOf(u':');
        if (c <= 0 || c == a.size() - 1)
            return Status::refused(QStringLiteral("--app wants ID:KEY, not '%1'").arg(a));
        o.apps.append({a.left(c), a.mid(c + 1)});
    }
    o.listen = parser.value(QStringLiteral("listen"));
    // Also the last colon, so "[::1]:8080" splits into "[::1]" and 8080, and the brackets are then
    // dropped to give "::1". toUShort fails above 65535; port 0 passes. A host name such as
    // "localhost" makes a null QHostAddress and is refused.
    const qsizetype colon = o.listen.lastIndexOf(u':');
    bool ok = false;
    o.port = colon > 0 ? o.listen.mid(colon + 1).toUShort(&ok) : 0;
    o.address = QHostAddress(colon > 0 ? o.listen.left(colon).remove(u'[').remove(u']') : QString());
    if (colon <= 0 || !ok || o.address.isNull())
        return Status::refused(
            QStringLiteral("--listen wants HOST:PORT with a numeric host, not '%1'").arg(o.listen));
    // An empty store is passed on as it is.
    o.store = parser.value(QStringLiteral("store"));
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before QCoreApplication and anything else that could start a thread, or that
    // thread would keep the signals unblocked.
    const int stopSignals = blockStopSignals();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("photoshare-devserver"));
    QCommandLineParser parser;
    addOptions(parser);
    // process() prints the help and exits for --help, and prints the error and exits for an
    // unknown option.
    parser.process(app);

    QTextStream err(stderr);
    const devserver::Result<Options> options = readOptions(parser);
    if (!options) {
        err << "photoshare-devserver: " << options.error() << '\n';
        return 2;
    }
    const Options& o = *options;
    // The service opens its store while being constructed; a failure there is reported through
    // openStatus() and ends the run with 1.
    PhotoShareService service(o.store, o.maxBody, int(o.workers));
    if (!service.isOpen()) {
        err << "photoshare-devserver: " << service.openStatus().message() << '\n';
        return 1;
    }
    // Applications are registered before the server starts listening, so no request is served
    // before the keys are known.
    for (const auto& [id, key] : o.apps) service.addApplication(id, key);
    DevServer server(&service);
    server.setMaxConnections(int(o.maxConnections));
    if (const devserver::Status started = server.start(o.address, o.port); !started) {
        err << "photoshare-devserver: cannot listen on " << o.listen << ": " << started.message() << '\n';
        return 1;
    }
    if (stopSignals >= 0) {
        auto* notifier = new QSocketNotifier(stopSignals, QSocketNotifier::Read, &app);
        // Only quits the event loop; the pending signal is never read, which does not matter since
        // the loop is ending.
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    }
    QTextStream out(stdout);
    out << "photoshare-devserver: " << service.openSummary() << Qt::endl;
    // Any of the wildcard addresses means the socket takes connections on every interface, not
    // only the one in baseUrl().
    const bool everywhere = o.address == QHostAddress::Any || o.address == QHostAddress::AnyIPv4 ||
                            o.address == QHostAddress::AnyIPv6;
    out << "photoshare-devserver: listening on " << server.baseUrl()
        << (everywhere ? " and on every other address of this machine" : "") << Qt::endl;
    // When quit() ends the loop, main returns and server is destroyed before service, the reverse
    // of their declaration.
    return app.exec();
}
