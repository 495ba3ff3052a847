// photoshare-devserver as a separate process on loopback, against hostile and heavy clients: a scan
// bomb, unauthenticated 8 MiB bodies, broken entries, fifty uploads at once, a restart, a kill -9 in
// the middle of uploads, and running out of file descriptors. Every wait is bounded; how fast the
// server refuses and answers is measured by bench/devserver-load.sh, not asserted here.
#include "HttpProbe.h"
#include "TestSupport.h"
#include "TestUploads.h"
#include "devserver/JpegCheck.h"
#include "devserver/UploadStore.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <memory>
#include <vector>

#include <sys/resource.h>

using namespace TestUploads;

namespace {

// The server binary, started on a free port of 127.0.0.1 with a store folder, and stopped again.
class ServerProcess {
public:
    // maxFiles 0 leaves the descriptor limit as inherited; extra arguments are appended after
    // --listen and --store.
    explicit ServerProcess(QString store, QStringList extra = {}, rlim_t maxFiles = 0)
        : store_(std::move(store)), extra_(std::move(extra)), maxFiles_(maxFiles) {}
    // Destruction calls stop(), so a failed ASSERT never leaves a server running after its test.
    ~ServerProcess() { stop(); }

    bool start() {
        // Merges standard error into standard output, so the listening line is found whichever
        // stream carries it.
        process_.setProcessChannelMode(QProcess::MergedChannels);
        if (maxFiles_ > 0) {
            const rlim_t files = maxFiles_;
            // The modifier runs in the child after fork and before exec, so the soft and hard
            // RLIMIT_NOFILE are lowered for the server alone, and with the hard limit lowered the
            // server cannot raise it again.
            process_.setChildProcessModifier([files] {
                const rlimit limit{files, files};
                ::setrlimit(RLIMIT_NOFILE, &limit);
            });
        }
        // Port 0 asks for any free port; the real one is read back from the server's output.
        process_.start(QStringLiteral(PHOTOSHARE_DEVSERVER),
                       QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                   QStringLiteral("--store"), store_} +
                           extra_);
        static const QRegularExpression listening(QStringLiteral("listening on http://127.0.0.1:(\\d+)"));
        waitUntil(
            [&] {
                output_ += process_.readAll();
                // Re-matches all output gathered so far, since the line can arrive in pieces;
                // until it has, captured(1) is empty and toUInt() gives 0.
                port_ = quint16(listening.match(QString::fromUtf8(output_)).captured(1).toUInt());
                // Also ends the wait when the server exits, so start() returns false at once
                // rather than after 20 s.
                return port_ != 0 || process_.state() == QProcess::NotRunning;
            },
            20000);
        return port_ != 0;
    }
    void stop() {  // SIGTERM: the server finishes what is in flight
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        waitUntil([&] { return process_.state() == QProcess::NotRunning; }, 20000);
        output_ += process_.readAll();
    }
    // SIGKILL: nothing in flight gets finished, which is the crash the kill test needs.
    void killHard() {
        process_.kill();
        waitUntil([&] { return process_.state() == QProcess::NotRunning; }, 20000);
        output_ += process_.readAll();
    }
    quint16 port() const { return port_; }
    // Not const because it first drains whatever the process wrote since the last read into
    // output_.
    QByteArray output() {
        output_ += process_.readAll();
        return output_;
    }
    // The server's peak resident memory in KiB (VmHWM).
    qint64 peakRssKiB() const {
        // Reads the Linux /proc status of the running server; a failed open gives -1 and a missing
        // VmHWM line gives 0.
        QFile status(QStringLiteral("/proc/%1/status").arg(process_.processId()));
        if (!status.open(QIODevice::ReadOnly)) return -1;
        static const QRegularExpression re(QStringLiteral("VmHWM:\\s+(\\d+) kB"));
        return re.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
    }

private:
    QString store_;
    QStringList extra_;
    rlim_t maxFiles_;
    QProcess process_;
    QByteArray output_;
    quint16 port_ = 0;
};

using Probes = std::vector<std::unique_ptr<HttpProbe>>;

bool allFinished(const Probes& probes) {
    for (const auto& p : probes)
        if (!p->finished()) return false;
    return true;
}

// Blocks up to 10 s for the whole reply, unlike upload(), which returns its probe at once so many
// can run together.
std::unique_ptr<HttpProbe> get(quint16 port, const QByteArray& path) {
    auto probe = std::make_unique<HttpProbe>(port, getHead(path));
    waitUntil([&] { return probe->finished(); }, 10000);
    return probe;
}

std::unique_ptr<HttpProbe> upload(quint16 port, const QString& user, const QByteArray& picture) {
    const QByteArray body = entry(picture.toBase64());
    return std::make_unique<HttpProbe>(port, uploadHead(wsse(user), body.size()), body);
}

// Takes the id from the Location header of a 201, so /photos/12.jpg gives 12; any other form or no
// header gives 0.
qint64 idOf(const HttpProbe& reply) {
    static const QRegularExpression re(QStringLiteral("^/photos/(\\d+)\\.jpg$"));
    return re.match(QString::fromLatin1(reply.header("Location"))).captured(1).toLongLong();
}

// The store's files, hidden ones included, minus every name starting with "uploads.", leaving
// pictures and any leftovers.
QStringList storeFiles(const QString& dir) {
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    names.removeIf([](const QString& n) { return n.startsWith(QLatin1String("uploads.")); });
    return names;
}

}  // namespace

// Four slow-to-decode uploads run at once while the gallery is fetched again and again; every
// fetch must get 200, and at least three are made even if the bombs finish first.
TEST(DevServerUnderFault, ScanBombsAreRefusedWhileTheGalleryAnswers) {
    QTemporaryDir store;
    ServerProcess server(store.path());
    ASSERT_TRUE(server.start()) << server.output().constData();
    // Without a scan limit this file takes seconds to decode (djpeg: about 2 s).
    const QByteArray bomb = entry(scanBomb(2048, 10000).toBase64());
    Probes bombs;
    for (int i = 0; i < 4; ++i)
        bombs.push_back(std::make_unique<HttpProbe>(
            server.port(), uploadHead(wsse(QStringLiteral("bomber-%1").arg(i)), bomb.size()), bomb));
    int pages = 0;
    while (!allFinished(bombs) || pages < 3) {
        const auto page = get(server.port(), "/");
        ASSERT_EQ(page->status(), 200);
        ++pages;
    }
    // Each bomb is refused with 400 naming too many scans, and none leaves a file in the store.
    for (const auto& b : bombs) {
        EXPECT_EQ(b->status(), 400);
        EXPECT_TRUE(b->body().contains("too many scans")) << b->body().constData();
    }
    EXPECT_TRUE(storeFiles(store.path()).isEmpty()) << storeFiles(store.path()).join(u' ').toStdString();
}

TEST(DevServerUnderFault, UnauthenticatedBodiesAreRefusedBeforeTheyAreRead) {
    QTemporaryDir store;
    ServerProcess server(store.path());
    ASSERT_TRUE(server.start()) << server.output().constData();
    const QByteArray body(8 * 1024 * 1024, 'A');  // the largest entry the server accepts
    Probes probes;
    for (int i = 0; i < 20; ++i) {
        // Even i sends WSSE credentials with a wrong password, odd i sends none; both must get 401
        // with a WWW-Authenticate challenge.
        const QByteArray credentials =
            i % 2 ? QByteArray() : wsse(QStringLiteral("u%1").arg(i), QStringLiteral("wrong"));
        probes.push_back(
            std::make_unique<HttpProbe>(server.port(), uploadHead(credentials, body.size()), body));
    }
    ASSERT_TRUE(waitUntil([&] { return allFinished(probes); }, 60000));
    for (const auto& p : probes) {
        EXPECT_EQ(p->status(), 401);
        EXPECT_FALSE(p->header("WWW-Authenticate").isEmpty());
    }
    EXPECT_EQ(get(server.port(), "/")->status(), 200);
    const qint64 peak = server.peakRssKiB();
    EXPECT_GT(peak, 0);
    // The twenty bodies total 160 MiB, so a peak resident set under 80 MiB shows they were not all
    // held in memory.
    EXPECT_LT(peak, 80 * 1024) << "VmHWM " << peak << " KiB";
    ::testing::Test::RecordProperty("server_vmhwm_kib", int(peak));
}

TEST(DevServerUnderFault, RefusesBrokenEntriesAndWrongMethods) {
    QTemporaryDir store;
    ServerProcess server(store.path());
    ASSERT_TRUE(server.start()) << server.output().constData();
    const QByteArray picture = jpeg(320, 240);
    // Cutting the JPEG to a length of 3k + 1 bytes makes its Base64 end in "=="; for 1000 bytes,
    // 1000 - 1 + 1 = 1000, which already is 3k + 1. Chopping the two "=" leaves an entry missing
    // only its padding.
    QByteArray unpadded = picture.left(picture.size() - picture.size() % 3 + 1).toBase64();  // ends "=="
    ASSERT_TRUE(unpadded.endsWith("=="));
    unpadded.chop(2);
    // The first half of a JPEG, correctly encoded, so only the JPEG check can refuse it.
    const QByteArray truncated = entry(picture.left(picture.size() / 2).toBase64());
    int n = 0;
    // Each call gives a fresh user name, so no two cases sign in as the same user.
    auto user = [&] { return QStringLiteral("refused-%1").arg(++n); };
    const struct {
        const char* name;
        QByteArray request;
        int status;
        // The expected Allow header: empty where none must be sent, the permitted method for a
        // 405.
        QByteArray allow;
    } cases[] = {
        {"truncated JPEG", uploadHead(wsse(user()), truncated.size()) + truncated, 400, {}},
        {"unpadded Base64", uploadHead(wsse(user()), entry(unpadded).size()) + entry(unpadded), 400, {}},
        {"GET on the upload path", uploadHead(wsse(user()), -1, "GET"), 405, "POST"},
        {"PUT on the upload path", uploadHead(wsse(user()), 0, "PUT"), 405, "POST"},
        {"POST to the gallery", uploadHead({}, 0, "POST", "/"), 405, "GET"},
        {"no Content-Length", uploadHead(wsse(user()), -1), 411, {}},
        {"over the limit", uploadHead(wsse(user()), 9 * 1024 * 1024), 413, {}},
        {"unknown application", uploadHead(wsse(user()), 10, "POST", "/app/nobody/upload"), 404, {}},
        {"chunked",
         "POST /app/marvik-plumeo/upload HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         400,
         {}},
    };
    for (const auto& c : cases) {
        HttpProbe probe(server.port(), c.request);
        ASSERT_TRUE(waitUntil([&] { return probe.finished(); }, 10000)) << c.name;
        EXPECT_EQ(probe.status(), c.status) << c.name << ": " << probe.body().constData();
        EXPECT_EQ(probe.header("Allow"), c.allow) << c.name;
    }
    // After all these refusals the gallery still counts 0 uploads and the store holds no file.
    EXPECT_TRUE(get(server.port(), "/")->body().contains("0 uploads"));
    EXPECT_TRUE(storeFiles(store.path()).isEmpty()) << storeFiles(store.path()).join(u' ').toStdString();
}

TEST(DevServerUnderFault, FiftyUploadsAtOnceAreStoredAndKeptByteForByteAcrossARestart) {
    QTemporaryDir store;
    QHash<qint64, QByteArray> sent;  // id -> picture
    {
        ServerProcess server(store.path());
        ASSERT_TRUE(server.start()) << server.output().constData();
        std::vector<QByteArray> pictures;
        Probes probes;
        for (int i = 0; i < 50; ++i) {
            pictures.push_back(jpeg(320, 240, i));
            probes.push_back(upload(server.port(), QStringLiteral("family-%1").arg(i), pictures.back()));
        }
        ASSERT_TRUE(waitUntil([&] { return allFinished(probes); }, 60000));
        for (size_t i = 0; i < probes.size(); ++i) {
            ASSERT_EQ(probes[i]->status(), 201) << i << ": " << probes[i]->body().constData();
            // Keyed by the id from Location, so 50 entries after the loop also show that no two
            // uploads got the same id.
            sent.insert(idOf(*probes[i]), pictures[i]);
        }
        EXPECT_EQ(sent.size(), 50);
        const auto page = get(server.port(), "/");
        EXPECT_TRUE(page->body().contains("50 uploads")) << page->body().left(400).constData();
        EXPECT_EQ(page->body().count("<figure>"), 50);
        // Stopped with SIGTERM before a second server opens the same store.
        server.stop();
    }
    ServerProcess again(store.path());
    ASSERT_TRUE(again.start()) << again.output().constData();
    EXPECT_TRUE(get(again.port(), "/")->body().contains("50 uploads"));
    for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
        const auto photo = get(again.port(), "/photos/" + QByteArray::number(it.key()) + ".jpg");
        EXPECT_EQ(photo->status(), 200) << it.key();
        // Each picture must come back byte for byte under the id it was given before the restart.
        EXPECT_TRUE(photo->body() == it.value()) << "picture " << it.key() << " differs";
    }
    // A new upload takes a new name; the earlier ones stay as they were.
    auto late = upload(again.port(), QStringLiteral("late"), jpeg(64, 64, 99));
    ASSERT_TRUE(waitUntil([&] { return late->finished(); }, 10000));
    EXPECT_EQ(late->status(), 201);
    // With ids 1 to 50 taken before the restart, the next upload must get 51, so the numbering
    // carries across it.
    EXPECT_EQ(idOf(*late), 51);
    EXPECT_TRUE(get(again.port(), "/photos/1.jpg")->body() == sent.value(1));
    // After 51 uploads, page 2 shows exactly one figure, while page 1 showed 50 before the
    // restart.
    EXPECT_EQ(get(again.port(), "/?page=2")->body().count("<figure>"), 1);
}

TEST(DevServerUnderFault, AKillInTheMiddleOfUploadsLeavesNoPartialPictureAndNoRowWithoutItsFile) {
    QTemporaryDir store;
    QHash<QString, QByteArray> pictures;  // user -> picture
    QHash<QString, qint64> acknowledged;  // user -> id, for each 201 before the kill
    {
        ServerProcess server(store.path());
        ASSERT_TRUE(server.start()) << server.output().constData();
        Probes probes;
        std::vector<QString> users;
        for (int i = 0; i < 30; ++i) {
            users.push_back(QStringLiteral("k%1").arg(i));
            pictures.insert(users.back(), jpeg(400, 300, i));
            probes.push_back(upload(server.port(), users.back(), pictures.value(users.back())));
        }
        Probes stalled;  // half a body each, then silence
        const QByteArray body = entry(jpeg(400, 300, 77).toBase64());
        for (int i = 0; i < 3; ++i)
            stalled.push_back(std::make_unique<HttpProbe>(
                server.port(), uploadHead(wsse(QStringLiteral("stalled-%1").arg(i)), body.size()), body,
                body.size() / 2));
        auto created = [&] {
            int n = 0;
            for (const auto& p : probes) n += p->status() == 201;
            return n;
        };
        auto halfSent = [&] {
            for (const auto& p : stalled)
                if (p->bodyBytesSent() < body.size() / 2) return false;
            return true;
        };
        // Waits for at least ten 201s and for every stalled probe to have sent its half, so the
        // kill meets both finished and unfinished uploads.
        ASSERT_TRUE(waitUntil([&] { return created() >= 10 && halfSent(); }, 30000))
            << created() << " created";
        for (const auto& p : stalled) ASSERT_FALSE(p->finished());
        server.killHard();
        // Only the uploads answered 201 before the kill are recorded, with the id each was given.
        for (size_t i = 0; i < probes.size(); ++i)
            if (probes[i]->status() == 201) acknowledged.insert(users[i], idOf(*probes[i]));
    }
    ASSERT_GE(acknowledged.size(), 10);
    {
        // A server started and stopped cleanly on the killed store; what is on disk afterwards is
        // read directly through UploadStore.
        ServerProcess again(store.path());
        ASSERT_TRUE(again.start()) << again.output().constData();
        again.stop();
    }
    // What is on disk now: every picture has its row, every row its picture, and each is whole.
    UploadStore check(store.path());
    const auto opened = check.open();
    ASSERT_TRUE(opened) << opened.error().toStdString();
    QStringList files = storeFiles(store.path());
    QStringList recorded;
    const auto all = check.all();
    ASSERT_TRUE(all) << all.error().toStdString();
    // For each recorded row, its file must open, equal byte for byte the picture its user sent,
    // and pass JpegCheck.
    for (const UploadStore::Record& r : *all) {
        recorded.append(r.file);
        QFile file(check.path(r.file));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << r.file.toStdString();
        EXPECT_TRUE(file.readAll() == pictures.value(r.device)) << r.file.toStdString();
        const auto checked = JpegCheck::checkFile(file.fileName());
        EXPECT_TRUE(checked) << r.file.toStdString() << ": " << checked.error().toStdString();
        // An acknowledged upload must keep the id its 201 announced.
        if (acknowledged.contains(r.device)) {
            EXPECT_EQ(acknowledged.value(r.device), r.id);
        }
        // Removing each recorded user leaves in acknowledged only those 201s that have no row.
        acknowledged.remove(r.device);
    }
    EXPECT_TRUE(acknowledged.isEmpty()) << acknowledged.size() << " acknowledged uploads are missing";
    files.sort();
    recorded.sort();
    // The sorted lists are equal only if every picture file has a row and every row has its file.
    EXPECT_EQ(files, recorded);
}

TEST(DevServerUnderFault, TheListenerPausesAtItsCapAndWhenOutOfDescriptorsThenResumes) {
    // Run twice: once held at a --max-connections cap of 4, once with a cap of 1000 but only 48
    // descriptors.
    for (const bool starve : {false, true}) {
        SCOPED_TRACE(starve ? "out of descriptors" : "at the connection cap");
        QTemporaryDir store;
        ServerProcess server(
            store.path(),
            {QStringLiteral("--max-connections"), starve ? QStringLiteral("1000") : QStringLiteral("4")},
            starve ? 48 : 0);
        ASSERT_TRUE(server.start()) << server.output().constData();
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        // Sixty idle connections exceed the 48 descriptors in the starving case; four fill the cap
        // in the other.
        for (int i = 0; i < (starve ? 60 : 4); ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->connectToHost(QHostAddress::LocalHost, server.port());
        }
        ASSERT_TRUE(waitUntil(
            [&] {
                for (const auto& s : idle)
                    if (s->state() != QAbstractSocket::ConnectedState) return false;
                return true;
            },
            10000));
        // Out of descriptors, the server must report it in its output before the test goes on.
        if (starve) {
            ASSERT_TRUE(
                waitUntil([&] { return server.output().contains("cannot accept connections"); }, 10000));
        }
        // Queued while every slot or descriptor is taken, so it can be answered only after the
        // listener resumes.
        HttpProbe waiting(server.port(), getHead("/"));
        // Aborts just over two thirds of the idle sockets: 4 * 2 / 3 + 1 = 3 of 4 when capped, 60
        // * 2 / 3 + 1 = 41 of 60 when starved.
        for (size_t i = 0; i < idle.size() * 2 / 3 + 1; ++i) idle[i]->abort();
        ASSERT_TRUE(waitUntil([&] { return waiting.finished(); }, 10000));
        EXPECT_EQ(waiting.status(), 200);
    }
}
