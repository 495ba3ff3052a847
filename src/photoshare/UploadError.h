// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Plumeo developers
//
// UploadError: why an upload did not succeed, as an uploader tells its delegate (UploaderDelegate).
// The HTTP layer's HttpError says how an exchange failed; an upload can also fail before any
// exchange (the picture, the address) or after a complete one (a status that means no). `reason`
// is a one-line diagnostic, not user text; for BadStatus it carries the service's own words.
//
// Thread: a plain value.
#pragma once

#include "platform/HttpConnection.h"

#include <QString>

struct UploadError {
    enum Code {
        CannotEncode,  // the picture could not be read or made into a JPEG: nothing was sent
        CannotSend,    // no request could be made (an unusable address, no HTTP library): nothing was sent
        Transfer,      // the exchange failed before a complete reply: `transfer` says how
        BadStatus,     // a complete reply whose status is not 2xx: `statusCode` is that status
    };

    Code code = Transfer;
    HttpError::Code transfer = HttpError::Unknown;  // for Transfer
    int statusCode = -1;                            // for BadStatus; -1 otherwise
    QString reason;

    static UploadError notSent(Code code, QString reason) {
        return {code, HttpError::Unknown, -1, std::move(reason)};
    }
    static UploadError transferFailed(const HttpError& error) {
        return {Transfer, error.code, error.statusCode, error.reason};
    }
    static UploadError badStatus(int statusCode, QString reason) {
        return {BadStatus, HttpError::Unknown, statusCode, std::move(reason)};
    }
};
