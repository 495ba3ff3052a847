// SecureHash: a SHA-1 digest over one text, handed back as 40 lower-case hex digits (result16) or as
// 28 Base64 characters (result64). Underneath is the RFC 3174 reference interface: a context record
// and SHA1Input / SHA1Result / SHA1PadMessage / SHA1ProcessMessageBlock.
//
// States: open after init (input accumulates); computed after the first result (later results give
// the same digest); corrupted after input on a computed object (code 3) or a message longer than
// 2^64 - 1 bits (code 1): every later result is a null QString.
//
// Thread: any, one object per thread; no shared state. SecureHash owns only its context.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

enum {
    shaSuccess = 0,
    shaNull = 1,          // a null pointer argument
    shaInputTooLong = 2,  // never produced: an over-long message sets Corrupted to shaNull
    shaStateError = 3     // input after the digest was computed
};

constexpr int SHA1HashSize = 20;

struct SHA1Context {
    uint32_t Intermediate_Hash[SHA1HashSize / 4];
    uint32_t Length_Low;
    uint32_t Length_High;
    int_least16_t Message_Block_Index;
    uint8_t Message_Block[64];
    int Computed;
    int Corrupted;
};

int SHA1Input(SHA1Context* context, const uint8_t* message_array, unsigned length);
int SHA1Result(SHA1Context* context, uint8_t Message_Digest[SHA1HashSize]);
void SHA1PadMessage(SHA1Context* context);
void SHA1ProcessMessageBlock(SHA1Context* context);

class SecureHash {
public:
    SecureHash() { init(); }

    // A new, reset object for one digest; the caller owns it.
    static std::unique_ptr<SecureHash> hash();

    // Resets the context to the SHA-1 initial values.
    SecureHash& init();
    // Feeds the UTF-8 bytes of `text` up to its first zero byte. Errors show at the next result.
    SecureHash& input(const QString& text);
    // Null QString when the context is corrupted.
    QString result16();
    QString result64();

    const SHA1Context& context() const { return _sha; }

private:
    SHA1Context _sha;
};
