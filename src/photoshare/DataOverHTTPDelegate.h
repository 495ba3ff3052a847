// DataOverHTTPDelegate: receives the one outcome of a DataOverHTTP exchange, on the thread that
// called connect (the main thread). The body buffer is emptied right after onSuccess returns: keep a
// copy if it is needed later.
#pragma once

#include "platform/HttpConnection.h"

#include <QByteArray>
#include <cstdint>

class DataOverHTTPDelegate {
public:
    virtual ~DataOverHTTPDelegate() = default;
    // The exchange failed before a complete reply arrived (network, time-out, bad reply).
    virtual void onFailure(const HttpError& error) = 0;
    // A complete reply arrived, whatever its status.
    virtual void onSuccess(const QByteArray& data, int32_t statusCode) = 0;
};
