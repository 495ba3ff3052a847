/*
 * Runs one HTTP exchange over libcurl's multi-socket interface inside a Qt event loop.
 * connectionWithRequest checks the request, loads libcurl and has Impl::start configure the
 * transfer. After that, onSocket and onTimer turn libcurl's socket and timer wishes into
 * QSocketNotifier and QTimer objects, whose firing calls socketAction. The header and body
 * callbacks only collect into Impl's fields. deliver then hands the collected head, body chunks
 * and outcome to the delegate after libcurl has returned. The alive token lets deliver stop
 * touching Impl once a delegate has destroyed the connection.
 */
#include "platform/HttpConnection.h"

#include "platform/CurlLibrary.h"
#include "platform/Status.h"

#include <QSocketNotifier>
#include <QTimer>
#include <map>
#include <mutex>

namespace {

bool sameField(const QByteArray& a, const QByteArray& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// CR or LF would end a header line early, and NUL would cut the C string that setHeaders passes to
// libcurl.
bool hasLineBreak(const QByteArray& text) {
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

// libcurl, loaded by the first exchange (see CurlLibrary); set before any other use below.
const CurlLibrary* g_curl = nullptr;

// For example, CURLE_RECV_ERROR becomes NetworkConnectionLost. Any code not listed, including the
// write error caused by onBody, maps to Unknown.
HttpError::Code codeFor(CURLcode result) {
    switch (result) {
        case CURLE_OPERATION_TIMEDOUT:
            return HttpError::TimedOut;
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return HttpError::CannotConnect;
        case CURLE_FILESIZE_EXCEEDED:
            return HttpError::ResponseTooLarge;
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            return HttpError::NetworkConnectionLost;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_BAD_CONTENT_ENCODING:
            return HttpError::BadServerResponse;
        case CURLE_URL_MALFORMAT:
            return HttpError::BadURL;
        default:
            return HttpError::Unknown;
    }
}

// Whether `request` can be sent as it is: an http or https address with a host, a method and
// header lines that cannot break the request's head.
Status checkRequest(const HttpRequest& request) {
    const QString scheme = request.url.scheme().toLower();
    if (!request.url.isValid() || request.url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return Status::error(QStringLiteral("not an http address: '%1'").arg(request.url.toString()));
    if (hasLineBreak(request.method) || request.method.isEmpty())
        return Status::error(QStringLiteral("bad request method"));
    // A colon in a name would move the point where the line splits into name and value.
    for (const auto& [name, value] : request.headers)
        if (name.isEmpty() || name.contains(':') || hasLineBreak(name) || hasLineBreak(value))
            return Status::error(QStringLiteral("bad header '%1'").arg(QString::fromLatin1(name)));
    return {};
}

}  // namespace

// Every earlier copy is removed, whatever its case, before the new one is appended. For example,
// setValue("a", "X-Y") followed by setValue("b", "x-y") leaves a single header, "x-y: b".
void HttpRequest::setValue(const QByteArray& value, const QByteArray& field) {
    headers.removeIf([&](const auto& h) { return sameField(h.first, field); });
    if (!value.isEmpty()) headers.append({field, value});
}

// The first match wins, so a header added twice directly to `headers` answers with its first
// value.
QByteArray HttpRequest::value(const QByteArray& field) const {
    for (const auto& h : headers)
        if (sameField(h.first, field)) return h.second;
    return {};
}

QByteArray HttpResponse::value(const QByteArray& field) const {
    for (const auto& h : headers)
        if (sameField(h.first, field)) return h.second;
    return {};
}

// Impl lives behind a unique_ptr and never moves. This matters because `this`, errorBuffer and
// body are handed to libcurl by address.
struct HttpConnection::Impl {
    HttpConnection* owner = nullptr;
    HttpConnectionDelegate* delegate = nullptr;
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    QByteArray url;
    QByteArray body;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    QTimer timer;
    struct Socket {
        std::unique_ptr<QSocketNotifier> read, write;
    };
    std::map<curl_socket_t, Socket> sockets;

    // Gathered inside libcurl's callbacks, handed to the delegate after libcurl has returned.
    HttpResponse response;
    // headComplete is set by onHeader once a final head is in. headDelivered records that
    // didReceiveResponse went out. reported blocks all further delegate calls after the last one
    // or after cancel().
    bool headComplete = false;
    bool headDelivered = false;
    QByteArray pendingData;
    qint64 received = 0;
    bool tooLarge = false;
    bool finished = false;
    bool reported = false;
    CURLcode result = CURLE_OK;

    // Expires when the Impl goes, so delivery can tell that a delegate destroyed the connection.
    std::shared_ptr<int> alive = std::make_shared<int>(0);

    ~Impl() { stop(); }

    // stop() nulls every handle it frees, so it can run more than once. It is called from deliver,
    // cancel and the destructor.
    void stop() {
        timer.stop();
        if (easy) {
            g_curl->multi_remove_handle(multi, easy);  // closes the socket (its notifiers go first)
            g_curl->easy_cleanup(easy);
            easy = nullptr;
        }
        if (multi) {
            g_curl->multi_cleanup(multi);
            multi = nullptr;
        }
        sockets.clear();
        if (headerList) {
            g_curl->slist_free_all(headerList);
            headerList = nullptr;
        }
    }

    // The timer passes CURL_SOCKET_TIMEOUT with no mask. The message queue is drained fully, and
    // since the multi handle holds only this transfer, a DONE message is this exchange ending.
    void socketAction(curl_socket_t fd, int mask) {
        if (!multi) return;
        int running = 0;
        g_curl->multi_socket_action(multi, fd, mask, &running);
        int left = 0;
        while (CURLMsg* msg = g_curl->multi_info_read(multi, &left)) {
            if (msg->msg == CURLMSG_DONE) {
                finished = true;
                result = msg->data.result;
            }
        }
        deliver();
    }

    // May destroy `this` (through the delegate); touches nothing after a callback that did.
    void deliver() {
        // The weak copy is taken before any callback. If the delegate destroys the connection, the
        // Impl and its shared_ptr go, the token expires, and the method returns without touching
        // members. reported catches a delegate that calls cancel() instead.
        const std::weak_ptr<int> token = alive;
        if (headComplete && !headDelivered) {
            headDelivered = true;
            delegate->didReceiveResponse(*owner, response);
            if (token.expired() || reported) return;
        }
        if (!pendingData.isEmpty()) {
            QByteArray chunk;
            // The swap empties pendingData before the delegate runs, so a chunk is never handed
            // out twice.
            chunk.swap(pendingData);
            delegate->didReceiveData(*owner, chunk);
            if (token.expired() || reported) return;
        }
        // stop() runs before the final callback so that libcurl is finished before the delegate
        // might destroy the connection. Success needs both CURLE_OK and a delivered head. For
        // example, a server that sends only a 1xx head and closes cleanly is reported through
        // error() as BadServerResponse.
        if (finished && !reported) {
            reported = true;
            stop();
            if (result == CURLE_OK && headDelivered) {
                delegate->didFinishLoading(*owner);
            } else {
                delegate->didFailWithError(*owner, error());
            }
        }
    }

    // tooLarge is tested first because the aborted write surfaces as a libcurl write error, which
    // codeFor would report as Unknown. A Content-Length over the cap arrives as
    // CURLE_FILESIZE_EXCEEDED instead, which maps to ResponseTooLarge. statusCode stays -1 in
    // every case.
    HttpError error() const {
        HttpError e;
        if (tooLarge) {
            e.code = HttpError::ResponseTooLarge;
            e.reason = QStringLiteral("the reply is larger than %1 bytes").arg(kMaxResponseBody);
            return e;
        }
        if (result == CURLE_OK) {
            e.code = HttpError::BadServerResponse;
            e.reason = QStringLiteral("the reply ended without a head");
            return e;
        }
        e.code = codeFor(result);
        // libcurl's detailed message in errorBuffer is preferred, and the generic text for the
        // code is used only when the buffer is empty.
        e.reason = QString::fromUtf8(errorBuffer[0] ? errorBuffer : g_curl->easy_strerror(result));
        return e;
    }

    // Sets libcurl up for `request` and adds the transfer; it starts when the event loop runs.
    Status start(const HttpRequest& request) {
        url = request.url.toEncoded();
        body = request.body;
        multi = g_curl->multi_init();
        easy = g_curl->easy_init();
        if (!multi || !easy) return Status::error(QStringLiteral("libcurl could not start"));

        timer.setSingleShot(true);
        // The timer itself is the connection context, so the slot goes away with the Impl's timer.
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] { socketAction(CURL_SOCKET_TIMEOUT, 0); });
        g_curl->multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Impl::onSocket);
        g_curl->multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
        g_curl->multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Impl::onTimer);
        g_curl->multi_setopt(multi, CURLMOPT_TIMERDATA, this);
        setTransferOptions(request);
        setMethod(request.method);
        setHeaders(request);
        if (g_curl->multi_add_handle(multi, easy) != CURLM_OK)
            return Status::error(QStringLiteral("libcurl refused the transfer"));
        return {};
    }

    // The promises of the header: one fresh connection, no redirect, a wall-clock time-out, a cap on
    // the reply, http and https only.
    void setTransferOptions(const HttpRequest& request) {
        CURL* e = easy;
        g_curl->easy_setopt(e, CURLOPT_URL, url.constData());
        g_curl->easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        g_curl->easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        g_curl->easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        // One fresh connection per exchange, so libcurl never re-sends the request on a reused one.
        g_curl->easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
        g_curl->easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
        // This refuses an announced length over the cap up front. onBody enforces the same cap on
        // bytes that were not announced.
        g_curl->easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kMaxResponseBody));
        // For example, 60.0 seconds gives 60000 ms. Zero or negative intervals are raised to 1 ms,
        // because a timeout of 0 tells libcurl to never time out. The same value caps the connect
        // phase.
        const long timeoutMs = long(std::max(0.001, request.timeoutInterval) * 1000.0);
        g_curl->easy_setopt(e, CURLOPT_TIMEOUT_MS, timeoutMs);
        g_curl->easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
        g_curl->easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
        g_curl->easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
        g_curl->easy_setopt(e, CURLOPT_HEADERDATA, this);
        g_curl->easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::onBody);
        g_curl->easy_setopt(e, CURLOPT_WRITEDATA, this);
    }

    // Only GET and HEAD go without a body. Every other method, after upper-casing, is sent as a
    // POST carrying `body`, with the verb replaced when it is not POST. For example, "put" is sent
    // as PUT with the body.
    void setMethod(const QByteArray& requested) {
        const QByteArray method = requested.toUpper();
        if (method == "GET") {
            g_curl->easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else if (method == "HEAD") {
            g_curl->easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else {
            if (method != "POST") g_curl->easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.constData());
            g_curl->easy_setopt(easy, CURLOPT_POST, 1L);
            // The explicit size sends a body containing NUL bytes whole. libcurl does not copy
            // POSTFIELDS, which is why the body is kept in the Impl.
            g_curl->easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
            g_curl->easy_setopt(easy, CURLOPT_POSTFIELDS, body.constData());
        }
    }

    void setHeaders(const HttpRequest& request) {
        for (const auto& [name, value] : request.headers)
            headerList = g_curl->slist_append(headerList, (name + ": " + value).constData());
        // No "Expect: 100-continue" round, and no form content type that the caller did not ask for.
        headerList = g_curl->slist_append(headerList, "Expect:");
        if (request.value("Content-Type").isEmpty())
            headerList = g_curl->slist_append(headerList, "Content-Type:");
        g_curl->easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
    }

    // libcurl callbacks.

    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        const size_t n = size * count;
        QByteArray line(data, qsizetype(n));
        if (line.startsWith("HTTP/")) {  // a new status line: interim replies are forgotten
            self->response = HttpResponse();
            const QList<QByteArray> parts = line.trimmed().split(' ');
            if (parts.size() >= 3)
                self->response.reasonPhrase = line.trimmed().mid(parts[0].size() + parts[1].size() + 2);
        } else if (line == "\r\n" || line == "\n") {
            long code = 0;
            g_curl->easy_getinfo(self->easy, CURLINFO_RESPONSE_CODE, &code);
            self->response.statusCode = int(code);
            // A 1xx head ends with a blank line too, but its code is below 200. It is not marked
            // complete, and the next status line resets it.
            if (code >= 200) self->headComplete = true;
        } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
            self->response.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        return n;
    }

    // Returning less than n makes libcurl abort with a write error. With the cap at 1048576,
    // having received 1048000 bytes, a 1000-byte chunk is refused, while reaching exactly the cap
    // is allowed.
    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        const size_t n = size * count;
        if (self->received + qint64(n) > kMaxResponseBody) {
            self->tooLarge = true;
            return 0;  // ends the transfer with a write error
        }
        self->received += qint64(n);
        self->pendingData.append(data, qsizetype(n));
        return n;
    }

    // Notifiers are made lazily per direction and only toggled afterwards. CURL_POLL_REMOVE
    // destroys both notifiers, and their slots with them. The lambdas hold raw `self`, which is
    // valid because the notifiers die with the Impl.
    static int onSocket(CURL*, curl_socket_t fd, int what, void* user, void*) {
        auto* self = static_cast<Impl*>(user);
        if (what == CURL_POLL_REMOVE) {
            self->sockets.erase(fd);
            return 0;
        }
        Socket& socket = self->sockets[fd];
        const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
        const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
        if (wantRead && !socket.read) {
            socket.read = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            QObject::connect(socket.read.get(), &QSocketNotifier::activated, socket.read.get(),
                             [self, fd] { self->socketAction(fd, CURL_CSELECT_IN); });
        }
        if (wantWrite && !socket.write) {
            socket.write = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
            QObject::connect(socket.write.get(), &QSocketNotifier::activated, socket.write.get(),
                             [self, fd] { self->socketAction(fd, CURL_CSELECT_OUT); });
        }
        if (socket.read) socket.read->setEnabled(wantRead);
        if (socket.write) socket.write->setEnabled(wantWrite);
        return 0;
    }

    // A negative value means libcurl wants no timer, and 0 fires on the next pass of the event
    // loop. Longer waits are clamped to one day, 86400000 ms, so the value fits QTimer's int.
    static int onTimer(CURLM*, long timeoutMs, void* user) {
        auto* self = static_cast<Impl*>(user);
        if (timeoutMs < 0)
            self->timer.stop();
        else
            self->timer.start(int(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
        return 0;
    }
};

HttpConnection::HttpConnection(std::unique_ptr<Impl> impl) : d_(std::move(impl)) { d_->owner = this; }

HttpConnection::~HttpConnection() = default;

// reported is set before stop(), so any deliver still on the stack makes no further delegate call.
void HttpConnection::cancel() {
    d_->reported = true;
    d_->stop();
}

std::unique_ptr<HttpConnection> HttpConnection::connectionWithRequest(const HttpRequest& request,
                                                                      HttpConnectionDelegate* delegate,
                                                                      HttpError* error) {
    // Refusals always carry statusCode -1, since no reply was involved.
    auto refuse = [error](HttpError::Code code, const QString& reason) {
        if (error) *error = HttpError{code, -1, reason};
        return std::unique_ptr<HttpConnection>();
    };
    if (const Status checked = checkRequest(request); !checked)
        return refuse(HttpError::BadURL, checked.message());
    const Result<const CurlLibrary*> curl = CurlLibrary::instance();
    if (!curl) return refuse(HttpError::Unknown, curl.error());
    // g_curl is set before the Impl exists, because ~Impl's stop() uses it if start fails.
    g_curl = *curl;
    auto impl = std::make_unique<Impl>();
    impl->delegate = delegate;
    if (const Status started = impl->start(request); !started)
        return refuse(HttpError::Unknown, started.message());
    return std::unique_ptr<HttpConnection>(new HttpConnection(std::move(impl)));
}
