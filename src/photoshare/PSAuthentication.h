// PSAuthentication: the photo-share service's credentials and addresses. The user is this
// installation (Device::uniqueIdentifier()); the password is the hex SHA-1 of that identifier
// followed by the application key; uploads go to <API base>/app/<application ID>/upload, the ID
// inserted verbatim. The API base comes from the user default "photoshare_api_base", else
// kDefaultAPIBase (photoshare-devserver on loopback).
//
// One request per WSSE second. The nonce follows Created, which counts whole seconds, and the
// service takes a nonce once per user, so a request signed in the same second as an earlier one
// of this device would be refused as a replay. authenticateHTTP therefore signs each request in a
// second of its own and notes it; whoever signs first waits msUntilFreshSecond() (PhotoShareUploader
// does, on its event loop), so that the second of its own is the present one. Should another
// process have taken the present second meanwhile, the request is signed in the next (Created then
// runs at most two seconds ahead of the clock). The last second is shared by the processes that
// share a settings file (the app and plumeo-cli): it is kept in "<settings file>.wsse-second" under
// an flock; with settings in memory only (tests) it is this process's alone. A clock set back by
// two seconds or more is not waited for: its seconds are signed in as they come.
//
// Thread: main (reads the standard user defaults); the last second is guarded for any thread and
// process.
#pragma once

#include <QString>

class DataOverHTTP;

class PSAuthentication {
public:
    static constexpr const char* kDefaultAPIBase = "http://127.0.0.1:8931";

    // Sets "X-WSSE" on `http`'s request (replacing an earlier one) for this device and `key`, signed
    // in a second of its own (see above), which becomes the last one signed in.
    static void authenticateHTTP(DataOverHTTP* http, const QString& key);
    static QString urlAddonUpload(const QString& applicationID);

    static QString apiBase();
    static QString passwordFor(const QString& identifier, const QString& key);

    // Milliseconds until a request signed then gets the present second as its own: 0 now, else at
    // most 2000.
    static qint64 msUntilFreshSecond();

    // The rule at `nowMs` (milliseconds since the epoch) after a request signed in `lastSecond`
    // (seconds since the epoch): how long to wait for a present second of one's own, and the second
    // a request signed at once gets.
    static qint64 msUntilFreshSecond(qint64 nowMs, qint64 lastSecond);
    static qint64 secondToSignIn(qint64 nowMs, qint64 lastSecond);
};
