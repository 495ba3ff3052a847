// WSSEHeader: the value of an "X-WSSE" header, a WS-Security UsernameToken with a password digest:
//   UsernameToken Username="u", PasswordDigest="d", Created="c", Nonce="n"
// Created is the time in the local zone, "yyyy-MM-ddTHH:mm:ss+hhmm". The nonce text is the Base64
// SHA-1 of Created and a fixed suffix; Nonce carries its Base64 form; the digest is the Base64 SHA-1
// of nonce text + Created + password. No attribute is escaped.
//
// Thread: any; no state.
#pragma once

#include <QDateTime>
#include <QString>

class WSSEHeader {
public:
    // Takes the current time once.
    static QString HTTPHeaderForUser(const QString& user, const QString& password);
    static QString HTTPHeaderForUser(const QString& user, const QString& password, const QDateTime& now);

    // `now` in the local zone as Created shows it.
    static QString createdText(const QDateTime& now);
};
