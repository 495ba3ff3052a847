// AtomEntryReader: reads one upload entry, an Atom 0.3 <entry> holding an optional <title>, an
// optional <nickname> and one <raw_data mode="base64" type="image/jpeg">, and writes the picture's
// bytes, decoded from strict Base64, to a device as it goes (the picture is never held whole).
//
// Refused: anything that is not well-formed XML, a DTD or an entity reference (nothing is ever
// expanded), an element or text the entry does not define, an element given twice, a title or
// nickname above kMaxTextLength characters, and Base64 that is not strict: only the 64 letters, a
// length that is a multiple of four, "=" padding only at the end and only as much as needed, unused
// bits zero, no white space.
//
// Outcome: the entry, with the picture written; or refused (the entry is not acceptable, the
// client's fault); or an I/O error (the picture device would not take the bytes). Either way the
// picture device may hold part of a picture afterwards.
//
// Thread: any; no shared state. The devices are the caller's; both must be open.
#pragma once

#include "devserver/Status.h"

#include <QString>

class QIODevice;

class AtomEntryReader {
public:
    static constexpr const char* kAtomNamespace = "http://purl.org/atom/ns#";
    static constexpr int kMaxTextLength = 1024;

    struct Entry {
        bool hasTitle = false;
        QString title;
        bool hasNickname = false;
        QString nickname;
        qint64 pictureBytes = 0;
    };

    static devserver::Result<Entry> read(QIODevice* body, QIODevice* picture);
};
