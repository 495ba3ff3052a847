// `plumeo-cli upload` as a user runs it: against photoshare-devserver's service on loopback, against
// a refusing service and against nobody; plus its usage errors.
#include "TestSupport.h"
#include "cli/UploadCommand.h"
#include "devserver/DevServer.h"
#include "devserver/PhotoShareService.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

// Outcome of one run: exitCode stays -1 when the process never started, report stays empty when no
// report file could be read, and err holds all the process wrote to standard error.
struct CliRun {
    int exitCode = -1;
    QJsonObject report;
    QByteArray err;
};

// Runs plumeo-cli while this thread's event loop keeps the in-process service answering. Its
// settings live in `configHome`, else in a folder of its own.
CliRun runCli(const QStringList& args, const QString& configHome = {}) {
    // Holds the report and, when no configHome is given, the settings as well; it is removed when
    // runCli returns, after the report has been read.
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("report.json"));
    QProcess cli;
    // Copies the test's whole environment and then overrides only XDG_CONFIG_HOME.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // never the user's settings
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome.isEmpty() ? dir.path() : configHome);
    cli.setProcessEnvironment(env);
    // --report and its path go before the caller's arguments, so every run writes its JSON report
    // into this run's own folder.
    cli.start(QStringLiteral(PLUMEO_CLI),
              QStringList{QStringLiteral("upload"), QStringLiteral("--report"), report} + args);
    CliRun run;
    // A process that has not started within 5 s yields the default CliRun, whose exitCode of -1
    // fails every check for 0 or 1.
    if (!cli.waitForStarted(5000)) return run;
    // Polls rather than calling waitForFinished, which would block this thread and keep the
    // in-process service from answering; the 60 s bound caps a run that hangs.
    waitUntil([&] { return cli.state() == QProcess::NotRunning; }, 60000);
    run.exitCode = cli.exitCode();
    run.err = cli.readAllStandardError();
    QFile file(report);
    // A missing or unparsable report leaves run.report empty, so value() lookups come back
    // undefined and toBool() gives false.
    if (file.open(QIODevice::ReadOnly)) run.report = QJsonDocument::fromJson(file.readAll()).object();
    return run;
}

// Always writes photo.jpg, so a second call on the same folder replaces the first; the picture is
// converted to RGB32 and saved as JPEG at quality 90.
QString writePicture(const QTemporaryDir& dir, int w, int h) {
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    gradientPicture(w, h).convertToFormat(QImage::Format_RGB32).save(path, "JPEG", 90);
    return path;
}

}  // namespace

// A 1600 x 1200 picture must be stored as 480 x 360, its longer side brought to 480 with the 4:3
// ratio kept; the report's byte count must equal what the service received, and without --title
// the stored title is the default one.
TEST(UploadCommand, AcceptedUploadIsStoredSmallAndTitled) {
    QTemporaryDir dir, store;
    // The service writes accepted uploads into store, where the first one is named 1.jpg.
    PhotoShareService service(store.path());
    service.addApplication(QStringLiteral("marvik-plumeo"), QStringLiteral("k2vq8r0xwzt5ndm4a"));
    DevServer server(&service);
    // Port 0 lets the system pick a free loopback port, which baseUrl() then carries.
    ASSERT_TRUE(server.start(QHostAddress::LocalHost, 0));

    const CliRun run = runCli({QStringLiteral("--url"), server.baseUrl(), writePicture(dir, 1600, 1200)});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(run.report.value(QStringLiteral("ok")).toBool(), true);
    EXPECT_EQ(run.report.value(QStringLiteral("status")).toInt(), 201);
    EXPECT_TRUE(run.report.value(QStringLiteral("error")).isNull());
    EXPECT_TRUE(run.report.contains(QStringLiteral("ms")));
    const auto uploads = service.uploads();
    ASSERT_TRUE(uploads) << uploads.error().toStdString();
    ASSERT_EQ(uploads->size(), 1);
    EXPECT_EQ(run.report.value(QStringLiteral("bytes")).toInteger(), uploads->at(0).jpeg.size());
    EXPECT_EQ(uploads->at(0).title, QStringLiteral("by Plumeo"));
    // Reads the stored file itself rather than the upload record, so the size check covers what is
    // on disk.
    const QImage stored(store.filePath(QStringLiteral("1.jpg")));
    EXPECT_LE(std::max(stored.width(), stored.height()), 480);
    EXPECT_EQ(stored.size(), QSize(480, 360));
}

// Runs one after the other, as a script uploads a folder: each process signs in a second no earlier
// run took, so the service takes none of them for a replay.
TEST(UploadCommand, RunsInQuickSuccessionAreEachAccepted) {
    QTemporaryDir dir, config;
    PhotoShareService service;
    service.addApplication(QStringLiteral("marvik-plumeo"), QStringLiteral("k2vq8r0xwzt5ndm4a"));
    DevServer server(&service);
    ASSERT_TRUE(server.start(QHostAddress::LocalHost, 0));
    const QString photo = writePicture(dir, 64, 48);
    for (int i = 0; i < 3; ++i) {
        // All three runs share config.path(), so whatever the command keeps in its settings
        // carries from one run to the next, as it does for a user.
        const CliRun run = runCli({QStringLiteral("--url"), server.baseUrl(), photo}, config.path());
        EXPECT_EQ(run.exitCode, 0) << i << ": " << run.err.constData();
    }
    const auto uploads = service.uploads();
    ASSERT_TRUE(uploads) << uploads.error().toStdString();
    EXPECT_EQ(uploads->size(), 3);
}

TEST(UploadCommand, RefusalAndTransportFailureExitWithOne) {
    QTemporaryDir dir;
    const QString photo = writePicture(dir, 200, 100);
    {  // the service does not know the application
        PhotoShareService service;
        // The service knows only another application, so the command's upload is answered 404 with
        // "unknown application".
        service.addApplication(QStringLiteral("another-app"), QStringLiteral("key"));
        DevServer server(&service);
        ASSERT_TRUE(server.start(QHostAddress::LocalHost, 0));
        const CliRun run = runCli({QStringLiteral("--url"), server.baseUrl(), photo});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.report.value(QStringLiteral("ok")).toBool(), false);
        EXPECT_EQ(run.report.value(QStringLiteral("status")).toInt(), 404);
        EXPECT_TRUE(run.err.contains("unknown application")) << run.err.constData();
    }
    {  // nobody listens
        quint16 port;
        {
            // Binds a free loopback port and releases it at the end of the block, leaving a port
            // number that very likely has no listener when the command connects.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            port = probe.serverPort();
        }
        const CliRun run = runCli({QStringLiteral("--timeout"), QStringLiteral("5"), QStringLiteral("--url"),
                                   QStringLiteral("http://127.0.0.1:%1").arg(port), photo});
        EXPECT_EQ(run.exitCode, 1);
        // Status -1 in the report marks a failure before any HTTP reply, with the reason given in
        // error.
        EXPECT_EQ(run.report.value(QStringLiteral("status")).toInt(), -1);
        EXPECT_FALSE(run.report.value(QStringLiteral("error")).toString().isEmpty());
    }
    // Not a picture, or not a file at all: refused at once, with one line, nothing sent.
    QFile text(dir.filePath(QStringLiteral("notes.jpg")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just words");
    text.close();
    const QString fifo = dir.filePath(QStringLiteral("fifo.jpg"));
    // A FIFO with no writer would block a plain open for reading; the 20 s bound below shows the
    // command never waits on it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Three inputs: a text file named .jpg, the FIFO and the temporary folder itself.
    for (const QString& file : {text.fileName(), fifo, dir.path()}) {
        QElapsedTimer clock;
        clock.start();
        // With --timeout 30, a run that waited on the network could outlast the 20 s bound, so a
        // fast exit also shows the file was refused before any sending.
        const CliRun run = runCli({QStringLiteral("--timeout"), QStringLiteral("30"), QStringLiteral("--url"),
                                   QStringLiteral("http://127.0.0.1:9"), file});
        EXPECT_EQ(run.exitCode, 1) << file.toStdString();
        EXPECT_LT(clock.elapsed(), 20000) << file.toStdString();  // never waits for a writer
        // bytes 0 in the report: nothing was sent.
        EXPECT_EQ(run.report.value(QStringLiteral("bytes")).toInt(), 0);
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.constData();
        EXPECT_TRUE(run.err.contains(file.toUtf8())) << run.err.constData();
    }
}

TEST(UploadCommand, UsageErrors) {
    // Each list must be refused with a message: no file, two files, a non-HTTP URL, --url
    // swallowing the file, a negative or non-numeric timeout, an unknown option, --report with no
    // value, control characters, a noncharacter or a lone surrogate in the title, and a report
    // path equal to the picture.
    const QStringList bad[] = {
        {},
        {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")},
        {QStringLiteral("--url"), QStringLiteral("file:///etc"), QStringLiteral("a.jpg")},
        {QStringLiteral("--url"), QStringLiteral("a.jpg")},
        {QStringLiteral("--timeout"), QStringLiteral("-1"), QStringLiteral("a.jpg")},
        {QStringLiteral("--timeout"), QStringLiteral("soon"), QStringLiteral("a.jpg")},
        {QStringLiteral("--bogus"), QStringLiteral("a.jpg")},
        {QStringLiteral("a.jpg"), QStringLiteral("--report")},
        {QStringLiteral("--title"), QStringLiteral("bell\a"), QStringLiteral("a.jpg")},
        {QStringLiteral("--title"), QStringLiteral("two\nlines"), QStringLiteral("a.jpg")},
        {QStringLiteral("--title"), QString(QChar(0xFFFF)), QStringLiteral("a.jpg")},
        {QStringLiteral("--title"), QString(QChar(0xD800)), QStringLiteral("a.jpg")},
        {QStringLiteral("--report"), QStringLiteral("a.jpg"), QStringLiteral("a.jpg")},
    };
    for (const QStringList& args : bad) {
        QString error;
        EXPECT_FALSE(parseUploadOptions(args, &error)) << args.join(u' ').toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    // Usage errors end with exit status 2, apart from the 1 of a failed upload.
    EXPECT_EQ(runUploadCommand({QStringLiteral("--bogus")}), 2);
    EXPECT_EQ(
        runUploadCommand({QStringLiteral("--title"), QStringLiteral("tab\there"), QStringLiteral("a.jpg")}),
        2);
    QString error;
    // An ampersand, an accented letter and a character outside the Basic Multilingual Plane are
    // kept in the title as given, and a fractional timeout is accepted.
    const auto o =
        parseUploadOptions({QStringLiteral("--title"), QStringLiteral("x & y \u00e9\U0001F600"),
                            QStringLiteral("--timeout"), QStringLiteral("2.5"), QStringLiteral("p.jpg")},
                           &error);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->title, QStringLiteral("x & y \u00e9\U0001F600"));
    EXPECT_EQ(o->timeout, 2.5);
    EXPECT_EQ(o->file, QStringLiteral("p.jpg"));
}
