// DataOverHTTP against scripted peers on loopback: every kind of reply and fault ends in exactly one
// outcome within the time-out, with the right status, and the request is never sent twice.
#include "LoopbackServer.h"
#include "TestSupport.h"
#include "photoshare/DataOverHTTP.h"
#include "platform/Log.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>

namespace {

// Test delegate that counts both outcomes and keeps the last status, body and error. `http` lets
// `onFailure` read the status code while the callback is still running. `then` lets a test act
// from inside an outcome, for example to retry, to destroy the object, or to read `getData()`.
struct Recorder : DataOverHTTPDelegate {
    int successes = 0, failures = 0;
    int32_t status = 0;
    QByteArray body;
    HttpError error;
    DataOverHTTP* http = nullptr;
    // Stays 0 unless `http` is set and a failure arrives; the table test expects -1 here, so the
    // status is already reset by the time the failure is told.
    int32_t statusInCallback = 0;
    std::function<void()> then;  // runs inside the outcome

    void onSuccess(const QByteArray& data, int32_t statusCode) override {
        ++successes;
        status = statusCode;
        body = data;
        // Runs last, so the counters and the stored data already include this outcome; the retry
        // test depends on `failures` being 1 at this point.
        if (then) then();
    }
    void onFailure(const HttpError& e) override {
        ++failures;
        error = e;
        if (http) statusInCallback = http->statusCode();
        if (then) then();
    }
    // A value above 1 means that one request was told twice.
    int outcomes() const { return successes + failures; }
};

// Waits for the first outcome, then a little longer to catch a second one.
void settle(const Recorder& r, int ms = 8000) {
    // The second wait's predicate is never true, so it always runs its full 150 ms while events
    // are still processed.
    waitUntil([&] { return r.outcomes() > 0; }, ms);
    waitUntil([] { return false; }, 150);
}

// Announces 100000 bytes, then writes one byte every 100 ms, so a full body would take about 10000
// s. With a 1 s time-out only about ten bytes arrive, which shows the time-out fires even while
// data keeps coming.
void trickle(QTcpSocket* s) {
    s->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
    // The timer is a child of the socket, so Qt stops and deletes it together with the socket.
    auto* timer = new QTimer(s);
    QObject::connect(timer, &QTimer::timeout, s, [s] { s->write("x"); });
    timer->start(100);
}

}  // namespace

TEST(DataOverHTTP, EveryReplyOrFaultEndsInOneOutcome) {
    const QByteArray html = "<html><body><h1>401 Unauthorized</h1></body></html>";
    // Exceeds the limit by 4096 bytes and is sent without a Content-Length, so only a count of the
    // bytes received can catch it.
    const QByteArray big(HttpConnection::kMaxResponseBody + 4096, 'b');
    struct Case {
        const char* name;
        LoopbackServer::Script script;
        int32_t status;  // -1: a failure with `code`
        HttpError::Code code;
    } cases[] = {
        {"200", LoopbackServer::reply(200, "hello"), 200, {}},
        {"401 with HTML", LoopbackServer::reply(401, html, "Content-Type: text/html\r\n"), 401, {}},
        {"500", LoopbackServer::reply(500, "oops"), 500, {}},
        {"redirect loop", LoopbackServer::reply(302, "", "Location: /again\r\n"), 302, {}},
        {"never answers", [](QTcpSocket*) {}, -1, HttpError::TimedOut},
        {"trickles", trickle, -1, HttpError::TimedOut},
        {"closes midway",
         [](QTcpSocket* s) {
             // Promises 100 bytes but sends 10 and closes, so the short body must end as a lost
             // connection, not as a success.
             s->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
             s->disconnectFromHost();
         },
         -1, HttpError::NetworkConnectionLost},
        {"hangs up without a reply", [](QTcpSocket* s) { s->disconnectFromHost(); }, -1,
         HttpError::NetworkConnectionLost},
        {"garbage",
         [](QTcpSocket* s) {
             // The first line is not an HTTP status line, and control bytes follow it.
             s->write("SSH-2.0-OpenSSH_9.2\r\n\x01\x02\x03 not http at all\r\n\r\n");
             s->disconnectFromHost();
         },
         -1, HttpError::BadServerResponse},
        {"announces a huge body",
         [](QTcpSocket* s) { s->write("HTTP/1.1 200 OK\r\nContent-Length: 10000000000\r\n\r\nxxxx"); }, -1,
         HttpError::ResponseTooLarge},
        {"sends a huge body unannounced",
         [big](QTcpSocket* s) {
             // No Content-Length is sent, so the body can only end when the socket closes.
             s->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big);
             s->disconnectFromHost();
         },
         -1, HttpError::ResponseTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server for each case, so `connections` and `requests` count only this case.
        LoopbackServer server(c.script);
        Recorder r;
        DataOverHTTP http(server.url(QStringLiteral("/app/x/upload")));
        r.http = &http;
        http.setDelegate(&r);
        // A 1 s time-out keeps the time-out cases well under the 4000 ms bound checked below.
        http.request().timeoutInterval = 1.0;
        http.setBody("<entry/>");
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(http.connect());
        // The request counts as loading as soon as `connect` returns, before any event has been
        // processed.
        EXPECT_TRUE(http.isLoading());
        settle(r);
        EXPECT_LT(clock.elapsed(), 4000);
        ASSERT_EQ(r.outcomes(), 1);
        EXPECT_FALSE(http.isLoading());
        // One connection also for the 302 case: its `Location` is not followed, and the 302 comes
        // back as an ordinary reply.
        EXPECT_EQ(server.connections, 1);  // nothing sent twice
        EXPECT_EQ(server.requests.size(), 1);
        // Any HTTP reply is a success at this layer, 401, 500 and 302 included; only transport
        // faults are failures.
        if (c.status >= 0) {
            EXPECT_EQ(r.successes, 1);
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(http.statusCode(), c.status);
        } else {
            EXPECT_EQ(r.failures, 1);
            EXPECT_EQ(r.error.code, c.code) << r.error.reason.toStdString();
            EXPECT_EQ(r.statusInCallback, -1);
            EXPECT_EQ(http.statusCode(), -1);
        }
        // After either outcome the received data has been cleared.
        EXPECT_TRUE(http.getData().isEmpty());  // emptied after the outcome
    }
}

TEST(DataOverHTTP, RefusedConnectionFails) {
    quint16 port;
    {
        QTcpServer probe;  // a port that was free a moment ago and has nobody listening now
        probe.listen(QHostAddress::LocalHost, 0);
        // The probe closes at the end of the block, so the port is free but most likely unanswered
        // when `connect` runs.
        port = probe.serverPort();
    }
    Recorder r;
    DataOverHTTP http(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    http.setDelegate(&r);
    ASSERT_TRUE(http.connect());
    settle(r);
    EXPECT_EQ(r.failures, 1);
    EXPECT_EQ(r.successes, 0);
    EXPECT_EQ(r.error.code, HttpError::CannotConnect);
    EXPECT_EQ(http.statusCode(), -1);
}

TEST(DataOverHTTP, SendsWhatWasSetAndNothingElseOfItsOwn) {
    LoopbackServer server(LoopbackServer::reply(201, "ok"));
    Recorder r;
    DataOverHTTP http(server.url(QStringLiteral("/app/id/upload")));
    http.setDelegate(&r);
    // The value comes first and the header name second.
    http.setValue(QStringLiteral("token"), QStringLiteral("X-WSSE"));
    http.setBody(QByteArray(200000, 'a'));  // large enough that a client might ask to continue first
    ASSERT_TRUE(http.connect());
    settle(r);
    ASSERT_EQ(server.requests.size(), 1);
    const QByteArray req = server.requests[0];
    EXPECT_TRUE(req.startsWith("POST /app/id/upload HTTP/1.1\r\n")) << req.left(80).constData();
    EXPECT_TRUE(req.contains("\r\nX-WSSE: token\r\n"));
    // Even a 200000-byte body must go without an `Expect` header and without a `Content-Type` the
    // caller did not set.
    EXPECT_FALSE(req.toLower().contains("expect:"));
    EXPECT_FALSE(req.toLower().contains("content-type:"));
    EXPECT_TRUE(req.endsWith(QByteArray(200000, 'a')));
}

TEST(DataOverHTTP, BodyIsWholeInsideSuccessAndGoneAfter) {
    const QByteArray body(300000, 'z');
    LoopbackServer server(LoopbackServer::reply(200, body));
    Recorder r;
    DataOverHTTP http(server.url());
    http.setDelegate(&r);
    qsizetype seen = -1;
    // Reads the size inside `onSuccess`, where the whole body must still be available.
    r.then = [&] { seen = http.getData().size(); };
    ASSERT_TRUE(http.connect());
    settle(r);
    EXPECT_EQ(seen, body.size());
    EXPECT_EQ(r.body, body);
    EXPECT_TRUE(http.getData().isEmpty());
}

TEST(DataOverHTTP, ConnectAgainCancelsTheFirstSilently) {
    LogCapture log;
    LoopbackServer server(LoopbackServer::reply(200, "second"));
    Recorder r;
    DataOverHTTP http(server.url());
    http.setDelegate(&r);
    ASSERT_TRUE(http.connect());
    // The second `connect` comes before any event runs, so the first request is canceled before it
    // can reply. Its cancellation is only logged, never told.
    ASSERT_TRUE(http.connect());
    settle(r);
    EXPECT_EQ(r.outcomes(), 1);
    EXPECT_EQ(r.body, "second");
    // Exactly one matching log line, one for each canceled request.
    EXPECT_EQ(log.lines().count(QStringLiteral("DataOverHTTP: canceling existing connection ####")), 1);
}

TEST(DataOverHTTP, SetURLStringCancelsAndStartsAFreshRequest) {
    LoopbackServer server([](QTcpSocket*) {});
    Recorder r;
    DataOverHTTP http(server.url());
    http.setDelegate(&r);
    http.setValue(QStringLiteral("v"), QStringLiteral("X-Custom"));
    http.setBody("body");
    http.request().timeoutInterval = 1;
    ASSERT_TRUE(http.connect());
    // Waits until the first request has actually reached the peer, so the request is in flight
    // when the address changes.
    waitUntil([&] { return server.requests.size() == 1; }, 3000);
    // A new address resets the whole request to its defaults: GET, no headers, no body, 60 s and
    // the protocol cache policy.
    http.setURLString(server.url(QStringLiteral("/other")));
    EXPECT_FALSE(http.isLoading());
    EXPECT_TRUE(http.request().headers.isEmpty());
    EXPECT_TRUE(http.request().body.isEmpty());
    EXPECT_EQ(http.request().method, "GET");
    EXPECT_EQ(http.request().cachePolicy, HttpRequest::UseProtocolCachePolicy);
    EXPECT_EQ(http.request().timeoutInterval, 60.0);
    EXPECT_EQ(http.request().url.path(), QStringLiteral("/other"));
    // 1500 ms runs past the 1 s time-out of the canceled request, so no outcome shows that its
    // timer was stopped too.
    waitUntil([] { return false; }, 1500);  // past the old time-out: still nothing told
    EXPECT_EQ(r.outcomes(), 0);
}

TEST(DataOverHTTP, DelegateMayRetryOrDestroyFromTheOutcome) {
    int answered = 0;
    LoopbackServer server([&](QTcpSocket* s) {
        // Closing without a reply makes the first attempt fail; the second connection gets a 200.
        if (answered++ == 0) return s->disconnectFromHost();  // the first attempt fails
        LoopbackServer::reply(200, "retried")(s);
    });
    Recorder r;
    auto http = std::make_unique<DataOverHTTP>(server.url());
    http->setDelegate(&r);
    // Calls `connect` again from inside `onFailure`, then destroys the object from inside its own
    // `onSuccess`; the test waits for the pointer to become null.
    r.then = [&] {
        if (r.failures == 1 && r.successes == 0)
            EXPECT_TRUE(http->connect());  // retry
        else
            http.reset();  // done: drop it from inside
    };
    ASSERT_TRUE(http->connect());
    waitUntil([&] { return !http; }, 8000);
    EXPECT_EQ(r.failures, 1);
    EXPECT_EQ(r.successes, 1);
    EXPECT_EQ(r.body, "retried");
}

TEST(DataOverHTTP, DestroyedWhileLoadingTellsNothing) {
    LoopbackServer server(
        [](QTcpSocket* s) { QTimer::singleShot(200, s, [s] { LoopbackServer::reply(200, "late")(s); }); });
    Recorder r;
    {
        DataOverHTTP http(server.url());
        http.setDelegate(&r);
        ASSERT_TRUE(http.connect());
        waitUntil([&] { return server.requests.size() == 1; }, 3000);
    }
    // Waits past the delayed reply; no outcome may reach `r`.
    waitUntil([] { return false; }, 400);
    EXPECT_EQ(r.outcomes(), 0);
}

TEST(DataOverHTTP, RefusesAddressesThatAreNotHttp) {
    // Wrong scheme, no scheme and no host are all refused by `connect` itself, before anything is
    // sent.
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/", "not a url", "http:///nohost"}) {
        DataOverHTTP http(QString::fromLatin1(url));
        const Result<HttpConnection*> connection = http.connect();
        EXPECT_FALSE(connection.isOk()) << url;
        EXPECT_TRUE(connection.error().startsWith(QLatin1String("not an http address"))) << url;
        EXPECT_FALSE(http.isLoading());
    }
    DataOverHTTP http(QStringLiteral("http://127.0.0.1:1/"));
    // A value containing CR LF would start a new header line on the wire, so `connect` refuses the
    // request with a bad-header error.
    http.setValue(QStringLiteral("a\r\nInjected: yes"), QStringLiteral("X-WSSE"));
    const Result<HttpConnection*> connection = http.connect();
    EXPECT_FALSE(connection.isOk());
    EXPECT_TRUE(connection.error().contains(QLatin1String("bad header"))) << connection.error().toStdString();
}
