// SHA-1 and Base64: the RFC 3174 and RFC 4648 vectors, Qt's own implementations as the reference for
// every padding boundary, and the digest object's states.
#include "photoshare/Base64Encoder.h"
#include "photoshare/SecureHash.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {

// Feeds `bytes` `repeat` times into a copy of a fresh `SecureHash` context, so the C functions run
// from the state the class starts with. Each call must return `shaSuccess`, and the result is the
// 20-byte raw digest.
QByteArray digestOf(const QByteArray& bytes, unsigned repeat = 1) {
    SHA1Context c;
    SecureHash h;
    c = h.context();
    for (unsigned i = 0; i < repeat; ++i)
        EXPECT_EQ(SHA1Input(&c, reinterpret_cast<const uint8_t*>(bytes.constData()), unsigned(bytes.size())),
                  shaSuccess);
    uint8_t out[SHA1HashSize];
    EXPECT_EQ(SHA1Result(&c, out), shaSuccess);
    return QByteArray(reinterpret_cast<const char*>(out), SHA1HashSize);
}

// Seeded by the caller, so each length gets the same input on every run; `bounded(256)` gives
// every value from 0 to 255.
QByteArray randomBytes(int n, quint32 seed) {
    QRandomGenerator g(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (char& c : b) c = char(g.bounded(256));
    return b;
}

}  // namespace

// The million single-byte calls and the ten 64-byte blocks take many compression rounds, and the
// empty case feeds zero bytes.
TEST(SecureHash, Rfc3174TestVectors) {
    struct Case {
        QByteArray text;
        unsigned repeat;
        const char* hex;
    } cases[] = {
        {"abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"a", 1000000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {"0123456701234567012345670123456701234567012345670123456701234567", 10,
         "dea356a2cddd90c7a7ecedc5ebb563934f460452"},
        {"", 1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(digestOf(c.text, c.repeat).toHex(), QByteArray(c.hex)) << c.text.left(10).constData();
}

TEST(SecureHash, MatchesQtAcrossPaddingBoundaries) {
    // SHA-1 padding adds a 0x80 byte and an 8-byte length. A 55-byte message still fits in one
    // 64-byte block, but 56 needs a second; 119 and 120 cross the same line one block later.
    for (int n : {1, 54, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 1000, 4099}) {
        const QByteArray bytes = randomBytes(n, quint32(n));
        EXPECT_EQ(digestOf(bytes), QCryptographicHash::hash(bytes, QCryptographicHash::Sha1)) << n;
        // Fed in two uneven parts, the digest is the same.
        SHA1Context c = SecureHash().context();
        // Splits at n/3, for example 64 bytes into 21 and 43, and 1 byte into 0 and 1, so an empty
        // first part is covered too.
        SHA1Input(&c, reinterpret_cast<const uint8_t*>(bytes.constData()), unsigned(n / 3));
        SHA1Input(&c, reinterpret_cast<const uint8_t*>(bytes.constData()) + n / 3, unsigned(n - n / 3));
        uint8_t out[SHA1HashSize];
        SHA1Result(&c, out);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out), SHA1HashSize), digestOf(bytes)) << n;
    }
}

TEST(SecureHash, TextDigestsAreUtf8HexAndBase64OfOneDigest) {
    const QString text = QStringLiteral("Créé à 2026-12-12T13:35:00+0900 and a few more words");
    const QByteArray expected = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1);
    auto h = SecureHash::hash();
    h->input(text);
    EXPECT_EQ(h->result16(), QString::fromLatin1(expected.toHex()));
    const QString b64 = h->result64();  // same object: the same digest
    EXPECT_EQ(b64, QString::fromLatin1(expected.toBase64()));
    // A 20-byte digest is six full groups of 3 plus 2 bytes, which gives 7 × 4 = 28 characters
    // with exactly one `=`.
    EXPECT_EQ(b64.size(), 28);
    EXPECT_TRUE(b64.endsWith(u'=') && !b64.endsWith(QStringLiteral("==")));
    // The result is kept, so asking for hex, then Base64, then hex again reads the same digest.
    EXPECT_EQ(h->result16(), QString::fromLatin1(expected.toHex()));  // asked again: unchanged

    EXPECT_EQ(SecureHash::hash()->input(QString()).result16(),
              QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
    // Like a C string, the text ends at its first zero character.
    EXPECT_EQ(SecureHash::hash()->input(QStringLiteral("abc") + QChar(0) + QStringLiteral("def")).result16(),
              SecureHash::hash()->input(QStringLiteral("abc")).result16());
}

TEST(SecureHash, InputAfterResultCorruptsForGood) {
    SecureHash h;
    h.input(QStringLiteral("abc"));
    ASSERT_FALSE(h.result16().isNull());
    // Input after a result has been taken puts the object in an error state: later results are
    // null until `init` is called.
    h.input(QStringLiteral("more"));
    EXPECT_EQ(h.context().Corrupted, shaStateError);
    EXPECT_TRUE(h.result16().isNull());
    EXPECT_TRUE(h.result64().isNull());
    h.init();  // a reset makes it usable again
    EXPECT_EQ(h.input(QStringLiteral("abc")).result16(),
              QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));
}

TEST(SecureHash, CoreFunctionsRefuseNullsAndOverlongMessages) {
    SHA1Context c = SecureHash().context();
    uint8_t out[SHA1HashSize];
    const uint8_t byte = 'x';
    // With zero length the null data pointer is never checked, and the call succeeds.
    EXPECT_EQ(SHA1Input(&c, nullptr, 0), shaSuccess);  // nothing to add: nothing checked
    EXPECT_EQ(SHA1Input(nullptr, &byte, 1), shaNull);
    EXPECT_EQ(SHA1Input(&c, nullptr, 1), shaNull);
    EXPECT_EQ(SHA1Result(nullptr, out), shaNull);
    EXPECT_EQ(SHA1Result(&c, nullptr), shaNull);
    // Rejecting a null argument leaves the context uncorrupted.
    EXPECT_EQ(c.Corrupted, 0);

    // A message that reaches 2^64 bits poisons the context with code 1.
    c.Length_Low = 0xFFFFFFF8u;
    // Together with `Length_Low`, the bit count is 2^64 − 8, so one more byte overflows it. That
    // input still returns success, but it marks the context, and every later call then returns 1.
    c.Length_High = 0xFFFFFFFFu;
    EXPECT_EQ(SHA1Input(&c, &byte, 1), shaSuccess);
    EXPECT_EQ(c.Corrupted, 1);
    EXPECT_EQ(SHA1Result(&c, out), 1);
    EXPECT_EQ(SHA1Input(&c, &byte, 1), 1);
}

TEST(Base64Encoder, Rfc4648Vectors) {
    const std::pair<const char*, const char*> cases[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Base64Encoder::encodeString(QString::fromLatin1(in)), QLatin1String(out));
    // Every UTF-8 byte is encoded: e-acute is two bytes, so four characters with one pad.
    EXPECT_EQ(Base64Encoder::encodeString(QStringLiteral("\u00e9")), QStringLiteral("w6k="));
}

// Each case gives 4 × ceil(length / 3) characters. For example, 143 bytes is 47 groups plus 2
// bytes, giving 192 characters with one pad; 1000 is 333 groups plus 1 byte, giving 1336 with two
// pads. The lengths around 144 and 288 bytes check that no line breaks are inserted.
TEST(Base64Encoder, MatchesQtAcrossChunkBoundaries) {
    struct Case {
        int length;
        int chars;
        int pads;
    } cases[] = {{0, 0, 0},     {1, 4, 2},       {2, 4, 1},          {3, 4, 0},
                 {143, 192, 1}, {144, 192, 0},   {145, 196, 2},      {146, 196, 1},
                 {288, 384, 0}, {1000, 1336, 2}, {100001, 133336, 1}};
    for (const Case& c : cases) {
        const QByteArray bytes = randomBytes(c.length, quint32(c.length) + 7);
        const QString text = Base64Encoder::encodeData(bytes);
        EXPECT_EQ(text, QString::fromLatin1(bytes.toBase64())) << c.length;
        EXPECT_EQ(text.size(), c.chars) << c.length;
        // The pad count is the length lost when every `=` is removed.
        EXPECT_EQ(text.size() - QStringView(text).trimmed().toString().remove(u'=').size(), c.pads)
            << c.length;
        EXPECT_FALSE(text.contains(u'\n') || text.contains(u'\r')) << c.length;
    }
    // A negative length gives a null string, and nothing is read.
    EXPECT_EQ(Base64Encoder::encodeBytes(reinterpret_cast<const unsigned char*>("abc"), -5), QString());
}

TEST(Base64Encoder, PlainFunctionWritesTerminator) {
    // Eight Base64 characters for four bytes, plus the terminator; the `X` fill shows whether the
    // terminator is actually written.
    char out[9];
    std::memset(out, 'X', sizeof out);
    base64Encode(reinterpret_cast<const unsigned char*>("abcd"), 4, out);
    EXPECT_STREQ(out, "YWJjZA==");
    // A length of zero, or below zero, writes only the terminator.
    base64Encode(reinterpret_cast<const unsigned char*>("abcd"), 0, out);
    EXPECT_EQ(out[0], '\0');
    // Re-dirtied, so the next check cannot pass on the previous call's terminator.
    out[0] = 'X';
    base64Encode(reinterpret_cast<const unsigned char*>("abcd"), -1, out);
    EXPECT_EQ(out[0], '\0');
}
