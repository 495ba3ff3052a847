// PSAuthentication: the photo-share service's credentials and addresses. The user is this
// installation (Device::uniqueIdentifier()); the password is the hex SHA-1 of that identifier
// followed by the application key; uploads go to <API base>/app/<application ID>/upload, the ID
// inserted verbatim. The API base comes from the user default "photoshare_api_base", else
// kDefaultAPIBase (photoshare-devserver on loopback).
//
// One request per WSSE second. The nonce follows Created, which counts whole seconds, and the
// service takes a nonce once per user, so a second request signed in the same second as the one
// before it would be refused as a replay. authenticateHTTP notes the second it signs in, for the
// whole process (every uploader signs as this device); whoever signs waits msUntilFreshSecond()
// first (PhotoShareUploader does, on its event loop). The wait is at most a second. A clock set
// back is not waited for: its seconds differ from the last one signed in, though not necessarily
// from every earlier one.
//
// Thread: main (reads the standard user defaults; the last second signed is one process-wide value).
#pragma once

#include <QString>

class DataOverHTTP;

class PSAuthentication {
public:
    static constexpr const char* kDefaultAPIBase = "http://127.0.0.1:8931";

    // Sets "X-WSSE" on `http`'s request (replacing an earlier one) for this device and `key`, signed
    // now, and notes this second as the last one signed in.
    static void authenticateHTTP(DataOverHTTP* http, const QString& key);
    static QString urlAddonUpload(const QString& applicationID);

    static QString apiBase();
    static QString passwordFor(const QString& identifier, const QString& key);

    // Milliseconds until a request signed now would carry a Created second other than that of the
    // last request this process signed: 0 when it already would, else 1 to 1000.
    static qint64 msUntilFreshSecond();
    // The same at `nowMs` (milliseconds since the epoch) after a request signed in `lastSecond`
    // (seconds since the epoch).
    static qint64 msUntilFreshSecond(qint64 nowMs, qint64 lastSecond);
};
