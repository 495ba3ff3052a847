/*
 * Encodes bytes as Base64: base64Encode packs each three bytes into 24 bits and emits four 6-bit
 * table lookups, padding a short tail, while encodeBytes feeds it fixed chunks and appends each
 * output to one result.
 */
#include "photoshare/Base64Encoder.h"

namespace {
const char kTable[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
}  // namespace

void base64Encode(const unsigned char* source, int count, char* out) {
    int i = 0;
    // Runs only while three whole bytes remain, so source is never read past count.
    for (; i + 2 < count; i += 3) {
        const unsigned v = (unsigned(source[i]) << 16) | (unsigned(source[i + 1]) << 8) | source[i + 2];
        *out++ = kTable[(v >> 18) & 0x3F];
        *out++ = kTable[(v >> 12) & 0x3F];
        *out++ = kTable[(v >> 6) & 0x3F];
        *out++ = kTable[v & 0x3F];
    }
    const int rest = count - i;
    // One leftover byte gives two characters and two pads, and two bytes give three characters and
    // one pad; e.g. count 4 ends in "xx==".
    if (rest == 1) {
        const unsigned v = unsigned(source[i]) << 16;
        *out++ = kTable[(v >> 18) & 0x3F];
        *out++ = kTable[(v >> 12) & 0x3F];
        *out++ = kTable[64];
        *out++ = kTable[64];
    } else if (rest == 2) {
        const unsigned v = (unsigned(source[i]) << 16) | (unsigned(source[i + 1]) << 8);
        *out++ = kTable[(v >> 18) & 0x3F];
        *out++ = kTable[(v >> 12) & 0x3F];
        *out++ = kTable[(v >> 6) & 0x3F];
        *out++ = kTable[64];
    }
    *out = '\0';
}

QString Base64Encoder::encodeBytes(const unsigned char* bytes, int32_t length) {
    QString result;
    if (length <= 0 || !bytes) return result;
    // Sized in 64 bits so that a length near the int32 maximum cannot overflow before the
    // division.
    result.reserve(qsizetype((int64_t(length) + 2) / 3) * 4);
    char buffer[kChunk / 3 * 4 + 1];
    for (int32_t offset = 0; offset < length; offset += kChunk) {
        const int n = int(std::min<int32_t>(kChunk, length - offset));
        base64Encode(bytes + offset, n, buffer);
        // Length 145 gives chunks of 144 and 1, so 192 then 4 characters, matching the 196
        // reserved.
        result.append(QLatin1StringView(buffer, (n + 2) / 3 * 4));
    }
    return result;
}

QString Base64Encoder::encodeString(const QString& text) { return encodeData(text.toUtf8()); }

QString Base64Encoder::encodeData(const QByteArray& data) {
    return encodeBytes(reinterpret_cast<const unsigned char*>(data.constData()), int32_t(data.size()));
}
