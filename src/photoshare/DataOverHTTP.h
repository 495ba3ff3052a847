// DataOverHTTP: one HTTP exchange at a time. Holds a request, starts a connection for it, collects
// the reply's head and body, and tells its delegate the outcome: onSuccess with the body and status
// for every complete reply (4xx and 5xx included), onFailure for a transport failure, after which
// statusCode reads -1. connect again, setURLString and destruction cancel the current exchange,
// and no outcome is told for it. The body buffer is emptied after each outcome.
//
// Thread: main (or any one thread running an event loop): create, use, get callbacks and destroy
// there. Owns its request, body buffer, response head and current connection; the delegate is not
// owned. The delegate may destroy this object, or connect again, from inside an outcome callback.
#pragma once

#include "photoshare/DataOverHTTPDelegate.h"
#include "platform/HttpConnection.h"
#include "platform/Status.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

class DataOverHTTP : protected HttpConnectionDelegate {
public:
    explicit DataOverHTTP(const QString& urlString);  // initWithURLString
    ~DataOverHTTP() override;
    DataOverHTTP(const DataOverHTTP&) = delete;
    DataOverHTTP& operator=(const DataOverHTTP&) = delete;

    // Cancels a current exchange silently, then starts a new request for the address (default cache
    // policy, 60 s time-out, no headers, no body) and a new empty body buffer.
    void setURLString(const QString& urlString);
    // Sets the body and the method "POST".
    DataOverHTTP& setBody(const QByteArray& body);
    void setValue(const QString& value, const QString& field);  // setValue:forHTTPHeaderField:
    const QByteArray& getData() const { return data_; }

    // Cancels a current exchange silently (logging that it did), then starts one for the request.
    // Returns the new connection (owned by this object), or why none could be made (a bad or
    // non-HTTP address, a bad header, no HTTP library): then nothing is sent and no outcome follows.
    Result<HttpConnection*> connect();
    bool isLoading() const { return current_ != nullptr; }
    int32_t statusCode() const { return statusCode_; }

    HttpRequest& request() { return request_; }
    const HttpRequest& request() const { return request_; }
    void setRequest(const HttpRequest& request) { request_ = request; }
    const QByteArray& data() const { return data_; }
    HttpConnection* current() const { return current_.get(); }
    const HttpResponse& responce() const { return responce_; }
    DataOverHTTPDelegate* delegate() const { return delegate_; }
    void setDelegate(DataOverHTTPDelegate* delegate) { delegate_ = delegate; }

    static constexpr double kTimeoutInterval = 60.0;

protected:
    void didReceiveResponse(HttpConnection& connection, const HttpResponse& response) override;
    void didReceiveData(HttpConnection& connection, const QByteArray& data) override;
    void didFailWithError(HttpConnection& connection, const HttpError& error) override;
    void didFinishLoading(HttpConnection& connection) override;

private:
    void cancelCurrent();

    HttpRequest request_;
    QByteArray data_;
    int32_t statusCode_ = 0;
    std::unique_ptr<HttpConnection> current_;
    HttpResponse responce_;
    DataOverHTTPDelegate* delegate_ = nullptr;
    // Expires with the object: tells an outcome callback that the delegate destroyed us.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
