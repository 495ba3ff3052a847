// UploaderDelegate: receives the one outcome of an upload, on the main thread.
#pragma once

#include "photoshare/UploadError.h"

#include <QByteArray>
#include <cstdint>

class UploaderDelegate {
public:
    virtual ~UploaderDelegate() = default;
    // The upload did not succeed: a picture that could not be sent, a transport failure, or a reply
    // whose status is not 2xx (then error.statusCode is that status).
    virtual void onFailure(const UploadError& error) = 0;
    // The service accepted the upload (a 2xx reply); `data` is its body.
    virtual void onSuccess(const QByteArray& data, int32_t statusCode) = 0;
};
