/*
 * Runs one HTTP exchange at a time: connect hands request_ to a new HttpConnection that calls back
 * into this object, which fills responce_, statusCode_ and data_ and then passes the outcome to
 * delegate_.
 */
#include "photoshare/DataOverHTTP.h"

#include "platform/Log.h"

DataOverHTTP::DataOverHTTP(const QString& urlString) { setURLString(urlString); }

DataOverHTTP::~DataOverHTTP() { cancelCurrent(); }

void DataOverHTTP::cancelCurrent() {
    if (!current_) return;
    current_->cancel();
    current_.reset();
}

void DataOverHTTP::setURLString(const QString& urlString) {
    cancelCurrent();
    // A fresh request drops the headers, body and POST method that were set for the previous
    // address.
    request_ = HttpRequest();
    request_.url = QUrl(urlString, QUrl::StrictMode);
    request_.cachePolicy = HttpRequest::UseProtocolCachePolicy;
    request_.timeoutInterval = kTimeoutInterval;
    data_ = QByteArray();
}

DataOverHTTP& DataOverHTTP::setBody(const QByteArray& body) {
    request_.body = body;
    request_.method = "POST";
    return *this;
}

void DataOverHTTP::setValue(const QString& value, const QString& field) {
    request_.setValue(value.toUtf8(), field.toLatin1());
}

Result<HttpConnection*> DataOverHTTP::connect() {
    if (current_) {
        plumeoLog(QStringLiteral("DataOverHTTP: canceling existing connection ####"));
        cancelCurrent();
    }
    HttpError refused;
    current_ = HttpConnection::connectionWithRequest(request_, this, &refused);
    if (!current_) return Status::error(refused.reason);
    return current_.get();
}

void DataOverHTTP::didReceiveResponse(HttpConnection&, const HttpResponse& response) {
    responce_ = response;
    statusCode_ = response.statusCode;
    // Each response head starts the body afresh, so data_ holds only the bytes received after the
    // latest head.
    data_.clear();
}

void DataOverHTTP::didReceiveData(HttpConnection&, const QByteArray& data) { data_.append(data); }

void DataOverHTTP::didFailWithError(HttpConnection&, const HttpError& error) {
    statusCode_ = -1;
    // Dropped before the delegate is told, so isLoading reads false there and a connect from
    // inside the callback finds nothing to cancel.
    current_.reset();
    const std::weak_ptr<int> token = alive_;
    if (delegate_) delegate_->onFailure(error);
    // The token expires if the delegate destroyed this object, and then no member may be touched.
    if (token.expired()) return;
    data_.clear();
}

void DataOverHTTP::didFinishLoading(HttpConnection&) {
    current_.reset();
    const std::weak_ptr<int> token = alive_;
    if (delegate_) delegate_->onSuccess(data_, statusCode_);
    if (token.expired()) return;
    data_.clear();
}
