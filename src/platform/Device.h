// Device: what the program knows about the machine it runs on.
//
// uniqueIdentifier() is stable for one installation: 40 lower-case hex digits, the SHA-1 of an
// application-specific text and the machine id (/etc/machine-id through QSysInfo). The machine id
// itself never leaves this class. Where the system has no machine id, a random id is made once and
// kept in the application's data folder.
//
// systemVersion() is the operating system's version text (QSysInfo::productVersion), unless a test has
// put another text in its place with setSystemVersionOverride.
//
// Thread: any; the identifier is worked out once and then only read. setSystemVersionOverride only
// while no other thread asks for the version (tests, start-up).
#pragma once

#include <QString>

class Device {
public:
    static QString systemVersion();
    // Makes systemVersion() answer `version` ("2.2.1"); a null QString restores the real one.
    static void setSystemVersionOverride(const QString& version);
    static QString uniqueIdentifier();

    // The identifier for a given machine id (what uniqueIdentifier() uses); for tests.
    static QString identifierForMachineId(const QByteArray& machineId);
};
