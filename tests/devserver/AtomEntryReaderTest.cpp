// AtomEntryReader: what an upload entry may hold, and strict Base64 (padding included).
#include "devserver/AtomEntryReader.h"

#include <gtest/gtest.h>
#include <QBuffer>

namespace {

using Code = devserver::Status::Code;

// One read, flattened: the status code, the entry when the read succeeded, the bytes the reader
// wrote as the decoded picture, and the error text.
struct Read {
    Code outcome = Code::Ok;
    AtomEntryReader::Entry entry;
    QByteArray picture;
    QString error;
};

Read read(const QByteArray& body) {
    // Copies body so the input buffer has its own array; out collects what the reader writes to
    // the picture device.
    QByteArray in = body, out;
    QBuffer input(&in), output(&out);
    input.open(QIODevice::ReadOnly);
    output.open(QIODevice::WriteOnly);
    const devserver::Result<AtomEntryReader::Entry> entry = AtomEntryReader::read(&input, &output);
    Read r;
    r.outcome = entry.status().code();
    // The entry is copied only on success; on failure r.entry keeps its defaults.
    if (entry) r.entry = *entry;
    r.error = entry.error();
    // picture is taken even when the entry is refused, but the tests compare it only for accepted
    // entries.
    r.picture = out;
    return r;
}

// Wraps content in an entry root in the older Atom namespace, the one the reader accepts, as the
// Atom 1.0 and no-namespace cases below show.
QByteArray entryWith(const QByteArray& inside) {
    return "<entry xmlns=\"http://purl.org/atom/ns#\">" + inside + "</entry>";
}

// A raw_data element with the base64 mode and JPEG type the reader requires; PNG and hex are
// refused below.
QByteArray picture(const QByteArray& base64) {
    return "<raw_data mode=\"base64\" type=\"image/jpeg\">" + base64 + "</raw_data>";
}

}  // namespace

TEST(AtomEntryReader, ReadsTheClientsEntryAndDecodesThePicture) {
    QByteArray bytes(70000, '\0');  // longer than a flush, every byte value
    // Since 7 is odd, i * 7 % 256 visits each of the 256 byte values once in every run of 256
    // indices, so all values occur many times.
    for (int i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 % 256);
    const Read r = read(entryWith("<title>a &amp; &lt;b&gt; &apos;&quot;</title><nickname>n</nickname>" +
                                  picture(bytes.toBase64())));
    ASSERT_EQ(r.outcome, Code::Ok) << r.error.toStdString();
    EXPECT_TRUE(r.entry.hasTitle);
    // All five predefined XML entities are decoded in the title.
    EXPECT_EQ(r.entry.title, QStringLiteral("a & <b> '\""));
    EXPECT_EQ(r.entry.nickname, QStringLiteral("n"));
    EXPECT_EQ(r.picture, bytes);
    EXPECT_EQ(r.entry.pictureBytes, bytes.size());

    // Without title or nickname both has-flags stay false, which tells absence apart from the
    // empty title checked next.
    const Read bare = read(entryWith(picture("QUJD")));
    ASSERT_EQ(bare.outcome, Code::Ok);
    EXPECT_FALSE(bare.entry.hasTitle);
    EXPECT_FALSE(bare.entry.hasNickname);
    EXPECT_EQ(bare.picture, QByteArray("ABC"));
    const Read emptyTitle = read(entryWith("<title></title>" + picture("QUI=")));
    ASSERT_EQ(emptyTitle.outcome, Code::Ok);
    EXPECT_TRUE(emptyTitle.entry.hasTitle);
    EXPECT_TRUE(emptyTitle.entry.title.isEmpty());
    EXPECT_EQ(emptyTitle.picture, QByteArray("AB"));
}

TEST(AtomEntryReader, Base64IsStrict) {
    const struct {
        const char* base64;
        const char* decoded;  // nullptr: refused
    } cases[] = {
        {"QUJD", "ABC"},       {"QUI=", "AB"},           {"QQ==", "A"},
        {"QUJDRA==", "ABCD"},  {"+/+/", "\xfb\xff\xbf"}, {"QUI", nullptr},  // no padding
        {"QQ", nullptr},                                                    // no padding
        {"QQ=", nullptr},                                                   // half the padding
        {"Q===", nullptr},                                                  // padding where a letter must be
        {"====", nullptr},                                                  // nothing but padding
        {"QUI=QUJD", nullptr},                                              // more after the padding
        {"QQ==QQ==", nullptr},                                              // two padded quads
        {"QR==", nullptr},                                                  // stray bits under the padding
        {"QUJ=", nullptr},                                                  // stray bits under the padding
        {"QU JD", nullptr},                                                 // white space
        {"QUJD\n", nullptr},                                                // a line break
        {"QU-D", nullptr},                                                  // the URL alphabet
        {"", nullptr},                                                      // nothing
    };
    // Each case goes through a whole entry, so the Base64 rules are checked as the reader meets
    // them inside raw_data.
    for (const auto& c : cases) {
        const Read r = read(entryWith(picture(c.base64)));
        if (c.decoded) {
            EXPECT_EQ(r.outcome, Code::Ok) << c.base64 << ": " << r.error.toStdString();
            EXPECT_EQ(r.picture, QByteArray(c.decoded)) << c.base64;
        } else {
            EXPECT_EQ(r.outcome, Code::Refused) << c.base64;
            EXPECT_FALSE(r.error.isEmpty()) << c.base64;
        }
    }
}

TEST(AtomEntryReader, RefusesEntriesItDoesNotDefine) {
    const QByteArray good = picture("QUJD");
    // One character over kMaxTextLength, the shortest title that must be refused.
    const QByteArray longTitle(AtomEntryReader::kMaxTextLength + 1, 'x');
    const struct {
        const char* name;
        QByteArray body;
    } cases[] = {
        {"not XML", "<entry xmlns=\"http://purl.org/atom/ns#\"><title>"},
        {"empty", ""},
        {"Atom 1.0", "<entry xmlns=\"http://www.w3.org/2005/Atom\">" + good + "</entry>"},
        {"no namespace", "<entry>" + good + "</entry>"},
        {"another root", "<feed xmlns=\"http://purl.org/atom/ns#\">" + good + "</feed>"},
        {"a DTD and an entity",
         "<!DOCTYPE entry [<!ENTITY x \"y\">]>" + entryWith("<title>&x;</title>" + good)},
        {"no raw_data", entryWith("<title>t</title>")},
        {"raw_data twice", entryWith(good + good)},
        {"title twice", entryWith("<title>a</title><title>b</title>" + good)},
        {"a title too long", entryWith("<title>" + longTitle + "</title>" + good)},
        {"an element in the title", entryWith("<title><b>x</b></title>" + good)},
        {"an element in raw_data",
         entryWith("<raw_data mode=\"base64\" type=\"image/jpeg\">QU<b/>JD</raw_data>")},
        {"an unknown element", entryWith("<author>me</author>" + good)},
        {"text between elements", entryWith("hello" + good)},
        {"raw_data as PNG", entryWith("<raw_data mode=\"base64\" type=\"image/png\">QUJD</raw_data>")},
        {"raw_data not Base64", entryWith("<raw_data mode=\"hex\" type=\"image/jpeg\">414243</raw_data>")},
        {"a second root", entryWith(good) + entryWith(good)},
    };
    // Every malformed or undefined entry must come back Refused with a message, never Ok or an I/O
    // error.
    for (const auto& c : cases) {
        const Read r = read(c.body);
        EXPECT_EQ(r.outcome, Code::Refused) << c.name;
        EXPECT_FALSE(r.error.isEmpty()) << c.name;
    }
}

TEST(AtomEntryReader, AFailingPictureDeviceIsNotTheClientsFault) {
    // 100000 'A' characters decode to 75000 zero bytes, more than one flush, so a write to the
    // output device is certain to be tried.
    QByteArray in = entryWith(picture(QByteArray(100000, 'A')));
    QBuffer input(&in), output;
    input.open(QIODevice::ReadOnly);
    output.open(QIODevice::ReadOnly);  // takes no bytes
    const devserver::Result<AtomEntryReader::Entry> entry = AtomEntryReader::read(&input, &output);
    // The failed write must show as an I/O error status, not Refused, so the blame is not put on
    // the client's entry.
    EXPECT_TRUE(entry.status().isIOError()) << entry.error().toStdString();
    EXPECT_FALSE(entry.error().isEmpty());
}
