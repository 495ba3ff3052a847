// HttpConnection: one HTTP exchange on libcurl's multi-socket interface, driven by the event loop
// of the thread that starts it (QSocketNotifier for the socket, QTimer for libcurl's timers).
//
// What it promises whatever the server does:
// - a wall-clock time-out for the whole exchange (connect, send, every byte of the reply), so a
//   reply that trickles does not escape it;
// - no redirect is followed: a 3xx is a reply like any other;
// - the request is sent at most once: a fresh connection per exchange, never re-sent on a dropped
//   connection, no "Expect: 100-continue" round;
// - a reply body above kMaxResponseBody (announced or received) ends the exchange as a failure;
// - only http and https addresses are accepted.
//
// Callbacks reach the delegate on the starting thread, outside any libcurl call, in this order:
// didReceiveResponse once the head of the final (non-1xx) reply is in, didReceiveData for each
// piece of its body, then exactly one of didFinishLoading or didFailWithError. None follows after
// cancel() or the connection's destruction. A delegate may destroy the connection from inside any
// callback.
//
// Thread: create, use and destroy on one thread that runs a Qt event loop. The delegate is not owned
// and must outlive the connection or cancel it first.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <memory>
#include <utility>

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// What to send. Header names compare case-insensitively.
struct HttpRequest {
    enum CachePolicy { UseProtocolCachePolicy = 0 };

    QUrl url;
    QByteArray method = "GET";
    HttpHeaders headers;
    QByteArray body;
    CachePolicy cachePolicy = UseProtocolCachePolicy;
    double timeoutInterval = 60.0;  // seconds, for the whole exchange

    // Sets the header, replacing any earlier value of it; an empty value removes it.
    void setValue(const QByteArray& value, const QByteArray& field);
    QByteArray value(const QByteArray& field) const;  // empty when absent
};

// The head of a reply.
struct HttpResponse {
    int statusCode = 0;
    QByteArray reasonPhrase;
    HttpHeaders headers;
    QByteArray value(const QByteArray& field) const;
};

// Why an exchange failed. `statusCode` is the HTTP status where a reply was the cause, else -1;
// `reason` is a one-line diagnostic, not user text. What a complete reply's status means is the
// caller's business.
struct HttpError {
    enum Code {
        BadURL,
        CannotConnect,
        TimedOut,
        NetworkConnectionLost,  // the peer hung up before the reply was complete
        BadServerResponse,      // not HTTP, or malformed
        ResponseTooLarge,
        Unknown
    };
    Code code = Unknown;
    int statusCode = -1;
    QString reason;
};

class HttpConnection;

class HttpConnectionDelegate {
public:
    virtual ~HttpConnectionDelegate() = default;
    virtual void didReceiveResponse(HttpConnection& connection, const HttpResponse& response) = 0;
    virtual void didReceiveData(HttpConnection& connection, const QByteArray& data) = 0;
    virtual void didFailWithError(HttpConnection& connection, const HttpError& error) = 0;
    virtual void didFinishLoading(HttpConnection& connection) = 0;
};

class HttpConnection {
public:
    static constexpr qint64 kMaxResponseBody = 1 << 20;

    // Starts loading `request` at once (the first bytes go out when the event loop runs). Returns
    // null, and sends nothing, when the request cannot be made (bad or non-HTTP address).
    static std::unique_ptr<HttpConnection> connectionWithRequest(const HttpRequest& request,
                                                                 HttpConnectionDelegate* delegate,
                                                                 HttpError* error = nullptr);
    ~HttpConnection();  // cancels silently
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // Stops the exchange; no further callback.
    void cancel();

    struct Impl;

private:
    explicit HttpConnection(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d_;
};
