// Base64Encoder: RFC 4648 Base64 (standard alphabet, "=" padding, no line breaks) of bytes, of a
// text's UTF-8 form, or of a byte buffer. base64Encode is the plain encoder underneath.
//
// Thread: any; no state. Results are new values owned by the caller.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// Writes 4 * ceil(count / 3) characters and a terminating zero to `out`, which must have room for
// them. A count of 0 or less writes only the terminator.
void base64Encode(const unsigned char* source, int count, char* out);

class Base64Encoder {
public:
    // Encodes in chunks of kChunk bytes through one fixed local buffer, into a result whose room is
    // reserved once at its final length. A length of 0 or less gives the empty text.
    static QString encodeBytes(const unsigned char* bytes, int32_t length);
    static QString encodeString(const QString& text);
    static QString encodeData(const QByteArray& data);

    static constexpr int kChunk = 144;  // a multiple of 3: only the last chunk can carry padding
};
