/*
 * Computes SHA-1 digests. SHA1Input copies bytes into the 64-byte block and counts bits.
 * SHA1ProcessMessageBlock folds each full block into the five-word intermediate hash. SHA1Result
 * pads the message once, then reads the hash out. SecureHash wraps one context, feeds it UTF-8
 * text and formats the digest as hex or Base64.
 */
#include "photoshare/SecureHash.h"

#include "photoshare/Base64Encoder.h"

#include <algorithm>
#include <cstring>

namespace {

// Rotates left by `bits`. The only callers pass 1, 5 or 30; a value of 0 or 32 would shift by the
// full width.
inline uint32_t SHA1CircularShift(int bits, uint32_t word) { return (word << bits) | (word >> (32 - bits)); }

}  // namespace

int SHA1Input(SHA1Context* context, const uint8_t* message_array, unsigned length) {
    // A zero length returns success before any check, so it leaves a null, computed or corrupted
    // context untouched.
    if (!length) return shaSuccess;
    if (!context || !message_array) return shaNull;
    if (context->Computed) {
        context->Corrupted = shaStateError;
        return shaStateError;
    }
    if (context->Corrupted) return context->Corrupted;
    // The RFC's loop adds one byte at a time; this adds as many as fit in the block at once, with the
    // same bit count, the same carry and the same stop when the count passes 2^64 - 1 bits.
    while (length && !context->Corrupted) {
        // Takes at most what the block still holds. With the index at 60 and 10 bytes to add, n is
        // 4: the block fills and is processed, and the next pass copies the remaining 6 bytes from
        // index 0.
        const unsigned n = std::min<unsigned>(length, 64u - unsigned(context->Message_Block_Index));
        std::memcpy(context->Message_Block + context->Message_Block_Index, message_array, n);
        context->Message_Block_Index = int_least16_t(context->Message_Block_Index + n);
        // Counting in 64 bits catches the carry. With Length_Low at 0xFFFFFFF8 and n = 1, bits is
        // 0x100000000, so Length_Low becomes 0 and Length_High goes up by one.
        const uint64_t bits = uint64_t(context->Length_Low) + 8u * uint64_t(n);
        context->Length_Low = uint32_t(bits);
        if (bits >> 32) {
            context->Length_High++;
            if (context->Length_High == 0) context->Corrupted = 1;  // message is too long
        }
        // SHA1ProcessMessageBlock sets the index back to 0, so the next pass starts a fresh block.
        if (context->Message_Block_Index == 64) SHA1ProcessMessageBlock(context);
        message_array += n;
        length -= n;
    }
    return shaSuccess;
}

int SHA1Result(SHA1Context* context, uint8_t Message_Digest[SHA1HashSize]) {
    if (!context || !Message_Digest) return shaNull;
    if (context->Corrupted) return context->Corrupted;
    // Padding runs only the first time; later calls read the same Intermediate_Hash again.
    if (!context->Computed) {
        SHA1PadMessage(context);
        std::memset(context->Message_Block, 0, sizeof context->Message_Block);  // may be sensitive
        context->Length_Low = 0;
        context->Length_High = 0;
        context->Computed = 1;
    }
    // Each hash word is written big-endian. Byte 5, for example, is word 1 shifted right by 16.
    for (int i = 0; i < SHA1HashSize; ++i)
        Message_Digest[i] = uint8_t(context->Intermediate_Hash[i >> 2] >> 8 * (3 - (i & 0x03)));
    return shaSuccess;
}

void SHA1ProcessMessageBlock(SHA1Context* context) {
    static const uint32_t K[] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
    // The 80-word message schedule for this block.
    uint32_t W[80];
    for (int t = 0; t < 16; ++t) {
        W[t] = uint32_t(context->Message_Block[t * 4]) << 24;
        W[t] |= uint32_t(context->Message_Block[t * 4 + 1]) << 16;
        W[t] |= uint32_t(context->Message_Block[t * 4 + 2]) << 8;
        W[t] |= uint32_t(context->Message_Block[t * 4 + 3]);
    }
    // Words 16 to 79 are each the one-bit rotation of four earlier words XORed together.
    for (int t = 16; t < 80; ++t) W[t] = SHA1CircularShift(1, W[t - 3] ^ W[t - 8] ^ W[t - 14] ^ W[t - 16]);

    uint32_t A = context->Intermediate_Hash[0];
    uint32_t B = context->Intermediate_Hash[1];
    uint32_t C = context->Intermediate_Hash[2];
    uint32_t D = context->Intermediate_Hash[3];
    uint32_t E = context->Intermediate_Hash[4];
    uint32_t temp;
    // Rounds 0 to 19 use the choose function: bits of C where B is set, and bits of D elsewhere.
    for (int t = 0; t < 20; ++t) {
        temp = SHA1CircularShift(5, A) + ((B & C) | ((~B) & D)) + E + W[t] + K[0];
        E = D, D = C, C = SHA1CircularShift(30, B), B = A, A = temp;
    }
    for (int t = 20; t < 40; ++t) {
        temp = SHA1CircularShift(5, A) + (B ^ C ^ D) + E + W[t] + K[1];
        E = D, D = C, C = SHA1CircularShift(30, B), B = A, A = temp;
    }
    // Rounds 40 to 59 use majority: each bit is the one held by at least two of B, C and D.
    for (int t = 40; t < 60; ++t) {
        temp = SHA1CircularShift(5, A) + ((B & C) | (B & D) | (C & D)) + E + W[t] + K[2];
        E = D, D = C, C = SHA1CircularShift(30, B), B = A, A = temp;
    }
    for (int t = 60; t < 80; ++t) {
        temp = SHA1CircularShift(5, A) + (B ^ C ^ D) + E + W[t] + K[3];
        E = D, D = C, C = SHA1CircularShift(30, B), B = A, A = temp;
    }
    // The block's result is added, modulo 2^32, to the running hash.
    context->Intermediate_Hash[0] += A;
    context->Intermediate_Hash[1] += B;
    context->Intermediate_Hash[2] += C;
    context->Intermediate_Hash[3] += D;
    context->Intermediate_Hash[4] += E;
    context->Message_Block_Index = 0;
}

void SHA1PadMessage(SHA1Context* context) {
    // With 56 or more bytes waiting, the length does not fit: pad this block, process it, and
    // carry the padding into a second one.
    if (context->Message_Block_Index > 55) {
        context->Message_Block[context->Message_Block_Index++] = 0x80;
        while (context->Message_Block_Index < 64) context->Message_Block[context->Message_Block_Index++] = 0;
        SHA1ProcessMessageBlock(context);
        while (context->Message_Block_Index < 56) context->Message_Block[context->Message_Block_Index++] = 0;
    } else {
        context->Message_Block[context->Message_Block_Index++] = 0x80;
        while (context->Message_Block_Index < 56) context->Message_Block[context->Message_Block_Index++] = 0;
    }
    // Bytes 56–63 hold the message length in bits, high word first, as one 64-bit big-endian
    // number.
    context->Message_Block[56] = uint8_t(context->Length_High >> 24);
    context->Message_Block[57] = uint8_t(context->Length_High >> 16);
    context->Message_Block[58] = uint8_t(context->Length_High >> 8);
    context->Message_Block[59] = uint8_t(context->Length_High);
    context->Message_Block[60] = uint8_t(context->Length_Low >> 24);
    context->Message_Block[61] = uint8_t(context->Length_Low >> 16);
    context->Message_Block[62] = uint8_t(context->Length_Low >> 8);
    context->Message_Block[63] = uint8_t(context->Length_Low);
    SHA1ProcessMessageBlock(context);
}

std::unique_ptr<SecureHash> SecureHash::hash() { return std::make_unique<SecureHash>(); }

// Sets the standard SHA-1 start values and clears both flags, so an object can be reused after a
// result or an error.
SecureHash& SecureHash::init() {
    _sha.Length_Low = 0;
    _sha.Length_High = 0;
    _sha.Message_Block_Index = 0;
    std::memset(_sha.Message_Block, 0, sizeof _sha.Message_Block);
    _sha.Intermediate_Hash[0] = 0x67452301;
    _sha.Intermediate_Hash[1] = 0xEFCDAB89;
    _sha.Intermediate_Hash[2] = 0x98BADCFE;
    _sha.Intermediate_Hash[3] = 0x10325476;
    _sha.Intermediate_Hash[4] = 0xC3D2E1F0;
    _sha.Computed = 0;
    _sha.Corrupted = 0;
    return *this;
}

SecureHash& SecureHash::input(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // Like a C string: the bytes up to the first zero byte.
    const unsigned length = unsigned(qstrnlen(utf8.constData(), size_t(utf8.size())));
    SHA1Input(&_sha, reinterpret_cast<const uint8_t*>(utf8.constData()), length);
    return *this;
}

QString SecureHash::result16() {
    uint8_t digest[SHA1HashSize];
    // A corrupted context gives a null QString rather than a digest.
    if (SHA1Result(&_sha, digest) != shaSuccess) return {};
    static const char hex[] = "0123456789abcdef";
    QString text(2 * SHA1HashSize, Qt::Uninitialized);
    for (int i = 0; i < SHA1HashSize; ++i) {
        text[2 * i] = QLatin1Char(hex[digest[i] >> 4]);
        text[2 * i + 1] = QLatin1Char(hex[digest[i] & 0x0F]);
    }
    return text;
}

QString SecureHash::result64() {
    uint8_t digest[SHA1HashSize];
    if (SHA1Result(&_sha, digest) != shaSuccess) return {};
    // 4 × ((20 + 2) / 3) + 1 = 29 bytes: 28 Base64 characters for the 20-byte digest, and one byte
    // beyond them.
    char buffer[4 * ((SHA1HashSize + 2) / 3) + 1];
    base64Encode(digest, SHA1HashSize, buffer);
    return QString::fromLatin1(buffer);
}
