// PSAuthentication: the photo-share service's credentials and addresses. The user is this
// installation (Device::uniqueIdentifier()); the password is the hex SHA-1 of that identifier
// followed by the application key; uploads go to <API base>/app/<application ID>/upload, the ID
// inserted verbatim. The API base comes from the user default "photoshare_api_base", else
// kDefaultAPIBase (photoshare-devserver on loopback).
//
// Thread: main (reads the standard user defaults); no state of its own.
#pragma once

#include <QString>

class DataOverHTTP;

class PSAuthentication {
public:
    static constexpr const char* kDefaultAPIBase = "http://127.0.0.1:8931";

    // Sets "X-WSSE" on `http`'s request (replacing an earlier one) for this device and `key`.
    static void authenticateHTTP(DataOverHTTP* http, const QString& key);
    static QString urlAddonUpload(const QString& applicationID);

    static QString apiBase();
    static QString passwordFor(const QString& identifier, const QString& key);
};
