/*
 * Passes each outcome to the delegate only when one is set; the base upload() does nothing.
 */
#include "photoshare/UploaderBase.h"

void UploaderBase::upload(const Image&) {}

void UploaderBase::_dispatchSuccess(const QByteArray& data, int32_t statusCode) {
    if (delegate_) delegate_->onSuccess(data, statusCode);
}

void UploaderBase::_dispatchFailure(const UploadError& error) {
    if (delegate_) delegate_->onFailure(error);
}
