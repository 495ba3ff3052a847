// PropertyList: what reads (XML in UTF-8 and UTF-16, binary, non-ASCII keys), what is refused
// without a crash (malformed, entities, deep nesting, damaged binary tables, cycles), and values that
// cannot be read, left out on their own.
#include "platform/PropertyList.h"

#include <gtest/gtest.h>
#include <QtEndian>
#include <limits>

namespace {

// A binary property list from raw object bytes: 4-byte offsets and references, object 0 on top.
QByteArray binary(const std::vector<QByteArray>& objects, quint64 top = 0) {
    // Each object's offset is counted from the start of the file, header included, so the first
    // object sits at 8.
    QByteArray out("bplist00");
    std::vector<quint32> offsets;
    for (const QByteArray& o : objects) {
        offsets.push_back(quint32(out.size()));
        out += o;
    }
    // The offset table starts right after the last object.
    const quint64 table = quint64(out.size());
    for (quint32 o : offsets) {
        const quint32 be = qToBigEndian(o);
        // Each offset goes in as 4 big-endian bytes, matching the offset size that the trailer
        // declares.
        out.append(reinterpret_cast<const char*>(&be), 4);
    }
    // The 32-byte trailer holds six zero bytes, then the offset size and the reference size (both
    // 4), then the object count, the top object's index and the offset table's position, each as 8
    // big-endian bytes.
    QByteArray trailer(6, '\0');
    trailer += char(4);
    trailer += char(4);
    for (quint64 v : {quint64(objects.size()), top, table}) {
        const quint64 be = qToBigEndian(v);
        trailer.append(reinterpret_cast<const char*>(&be), 8);
    }
    return out + trailer;
}

// A reference is an object's index in the offset table, written as 4 big-endian bytes to match the
// trailer.
QByteArray ref(quint32 index) {
    const quint32 be = qToBigEndian(index);
    return QByteArray(reinterpret_cast<const char*>(&be), 4);
}

// A 16-byte binary integer above the range of qint64 (2^127).
QByteArray big128() { return "\x14" + QByteArray(8, '\0') + QByteArray(1, '\x80') + QByteArray(7, '\0'); }

// Wraps a body in the XML declaration and a plist element, with no DOCTYPE.
QByteArray xml(const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}

// Writes each UTF-16 code unit in the chosen byte order, with an optional byte-order mark; for
// example é (U+00E9) becomes E9 00 little-endian and 00 E9 big-endian.
QByteArray utf16(const QString& text, bool littleEndian, bool bom) {
    QByteArray out;
    if (bom) out += littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (QChar c : text) {
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        out +=
            littleEndian ? QByteArray{&lo, 1} + QByteArray{&hi, 1} : QByteArray{&hi, 1} + QByteArray{&lo, 1};
    }
    return out;
}

TEST(PropertyList, ReadsEveryEncodingOfTheSameDictionary) {
    // The declaration names UTF-16 even where the bytes are UTF-8, so the UTF-8 cases pass only if
    // the bytes, not the declaration, decide the encoding.
    const QString text = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\"><dict><key>clé</key>"
        "<string>&amp;&lt;é</string></dict></plist>");
    // The entities &amp; and &lt; must come back as the characters & and <.
    const QVariantMap want{{QStringLiteral("clé"), QStringLiteral("&<é")}};
    // The binary case stores the key and the text as big-endian UTF-16 without a mark.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"utf-8", text.toUtf8()},
        {"utf-8 with byte-order mark", "\xEF\xBB\xBF" + text.toUtf8()},
        {"utf-16 le with mark", utf16(text, true, true)},
        {"utf-16 be with mark", utf16(text, false, true)},
        {"utf-16 le without mark", utf16(text, true, false)},
        {"binary", binary({"\xD1" + ref(1) + ref(2), "\x63" + utf16("clé", false, false),
                           "\x63" + utf16("&<é", false, false)})},
    };
    for (const auto& [name, bytes] : cases) {
        const Result<QVariant> v = PropertyList::parse(bytes);
        ASSERT_TRUE(v) << name << ": " << v.error().toStdString();
        EXPECT_EQ(v->toMap(), want) << name;
    }
}

TEST(PropertyList, RefusesWhatCannotBeReadSafely) {
    // 100000 nested arrays and 300000 nested dictionaries, both far past kMaxDepth.
    const QByteArray deepXml =
        xml(QByteArray("<array>").repeated(100000) + QByteArray("</array>").repeated(100000));
    const QByteArray deepDicts =
        xml(QByteArray("<dict><key>a</key>").repeated(300000) + QByteArray("</dict>").repeated(300000));
    std::vector<QByteArray> chain;
    // Object i refers to object i + 1, so the binary list nests 100000 levels; the last object
    // ends the chain.
    for (quint32 i = 0; i < 100000; ++i) chain.push_back("\xA1" + ref(i + 1));
    chain.push_back(QByteArray("\x08", 1));
    // Worked offsets: the one-object list built from a byte and ref(0) is the 8-byte header, a
    // 5-byte object, and its offset table entry at byte 13. So replace(8 + 5, 4, ...) points the
    // only object past the end of the file, and left(20) keeps the 17 bytes of objects and table
    // plus 3 of the 32-byte trailer. The odd UTF-16 case is 7 bytes, a count no UTF-16 text can
    // have.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"empty", ""},
        {"garbage", "not a property list at all"},
        {"unclosed", xml("<dict><key>a</key><string>b</string>")},
        {"unknown entity", xml("<dict><key>a</key><string>&foo;</string></dict>")},
        {"entity bomb",
         "<!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>" +
             xml("<string>&b;</string>")},
        {"external entity",
         "<!DOCTYPE plist [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" + xml("<string>&x;</string>")},
        {"deep arrays", deepXml},
        {"deep dictionaries", deepDicts},
        {"deep binary", binary(chain)},
        {"binary self-reference", binary({"\xA1" + ref(0)})},
        {"binary two-object cycle", binary({"\xA1" + ref(1), "\xA1" + ref(0)})},
        {"binary reference past the table", binary({"\xA1" + ref(9)})},
        {"binary offset past the objects", binary({"\xA1" + ref(0)}).replace(8 + 5, 4, ref(0x7FFFFFF0))},
        {"binary count larger than the file", binary({QByteArray("\xAF\x13", 2) + QByteArray(8, '\xFF')})},
        {"binary trailer only", QByteArray("bplist00") + QByteArray(32, '\xFF')},
        {"truncated binary", binary({"\xA1" + ref(0)}).left(20)},
        {"odd utf-16", QByteArray("\xFF\xFE<\0p\0l", 7)},
        {"NUL byte in an XML text", xml(QByteArray("<string>a\0b</string>", 20))},
        {"NUL reference in an XML text", xml("<string>a&#x0;b</string>")},
        {"NUL in a binary ASCII text", binary({QByteArray("\x53"
                                                          "a\0b",
                                                          4)})},
        {"NUL in a binary UTF-16 key", binary({"\xD1" + ref(1) + ref(1), QByteArray("\x61\0\0", 3)})},
        {"binary text longer than the file", binary({QByteArray("\x5F\x10\xFF", 3)})},
        // libplist would read these as other numbers (-1, the smallest integer, 1, 0), and they would be
        // written back so.
        {"integer beyond 64 bits", xml("<integer>99999999999999999999</integer>")},
        {"integer above qint64", xml("<integer>9223372036854775808</integer>")},
        {"integer below qint64", xml("<integer> -9223372036854775809 </integer>")},
        {"integer written as a real", xml("<integer>1e3</integer>")},
        {"integer written as an entity", xml("<integer>&#57;</integer>")},
        {"empty integer", xml("<integer/>")},
        {"binary 128-bit integer above qint64", binary({big128()})},
        {"list holding an integer beyond 64 bits",
         xml("<array><integer>99999999999999999999</integer></array>")},
        // Not an integer on its own that a mark could stand for: the list is not well formed.
        {"integer text running into another element",
         xml("<dict><key>a</key><integer>x</string><key>b</key><integer>1</integer></dict>")},
        {"binary 128-bit integer as a key", binary({"\xD1" + ref(1) + ref(2), big128(), "\x10\x05"})},
    };
    for (const auto& [name, bytes] : cases) {
        const Result<QVariant> v = PropertyList::parse(bytes);
        const QString error = v.error();
        // Every case must be refused with a non-empty message.
        EXPECT_FALSE(v) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
        // NUL bytes must be caught by this code's own check, whose message names NUL. The &#x0;
        // reference is left out of this check because it puts no NUL byte in the input.
        if (QByteArray(name).contains("NUL") && QByteArray(name) != "NUL reference in an XML text") {
            EXPECT_TRUE(error.contains("NUL")) << name << ": refused before libplist sees it";
        }
    }
}

TEST(PropertyList, DepthLimitSitsBetweenRealListsAndAttacks) {
    const auto at = [](int n) {
        return xml(QByteArray("<array>").repeated(n) + QByteArray("</array>").repeated(n));
    };
    // 200 nested arrays must still be read, so kMaxDepth must not drop below what that depth
    // needs.
    const Result<QVariant> fine = PropertyList::parse(at(200));
    EXPECT_TRUE(fine) << fine.error().toStdString();
    const Result<QVariant> deep = PropertyList::parse(at(PropertyList::kMaxDepth + 1));
    EXPECT_FALSE(deep);
    // The expected message is built from kMaxDepth, so it follows the limit if the limit changes.
    EXPECT_EQ(deep.error(), QStringLiteral("nested more than %1 levels deep").arg(PropertyList::kMaxDepth));
}

TEST(PropertyList, XmlRoundTripKeepsTypes) {
    const QVariantMap value{{"int", qint64(-5)},
                            {"big", qint64(1) << 40},
                            {"max", std::numeric_limits<qint64>::max()},
                            {"min", std::numeric_limits<qint64>::min()},
                            {"real", 2.5},
                            {"yes", true},
                            {"no", false},
                            {"text", QStringLiteral("ü <&>")},
                            {"list", QVariantList{1.5, "a", QVariantMap{{"k", "v"}}}}};
    // toXml writes the map and parse reads it back, so each type must survive both directions.
    const Result<QVariant> back = PropertyList::parse(PropertyList::toXml(value));
    ASSERT_TRUE(back) << back.error().toStdString();
    const QVariantMap map = back->toMap();
    EXPECT_EQ(map.value("int"), QVariant(qint64(-5)));
    EXPECT_EQ(map.value("big"), QVariant(qint64(1) << 40));
    // Both ends of the qint64 range must come back unchanged.
    EXPECT_EQ(map.value("max"), value.value("max"));
    EXPECT_EQ(map.value("min"), value.value("min"));
    // 2.5 must stay a double and false a Bool, rather than turn into an integer or text.
    EXPECT_EQ(map.value("real").typeId(), QMetaType::Double);
    EXPECT_EQ(map.value("yes"), QVariant(true));
    EXPECT_EQ(map.value("no").typeId(), QMetaType::Bool);
    EXPECT_EQ(map.value("text"), value.value("text"));
    EXPECT_EQ(map.value("list").toList().value(2).toMap().value("k"), QVariant("v"));
}

TEST(PropertyList, IntegersReadAsThemselvesOrNotAtAll) {
    // Texts that strtoull reads in full, and a 16-byte binary integer that fits (-1).
    const std::vector<std::pair<QByteArray, qint64>> cases = {
        {xml("<integer> +7 </integer>"), 7},
        {xml("<integer>0x10</integer>"), 16},
        {xml("<integer>-9223372036854775808</integer>"), std::numeric_limits<qint64>::min()},
        {binary({"\x14" + QByteArray(16, '\xFF')}), -1},
    };
    // Blanks and a sign around the digits are accepted, and 0x10 reads as hexadecimal 16.
    for (const auto& [bytes, want] : cases) {
        const Result<QVariant> v = PropertyList::parse(bytes);
        ASSERT_TRUE(v) << bytes.toStdString() << ": " << v.error().toStdString();
        EXPECT_EQ(*v, QVariant(want)) << bytes.toStdString();
    }
    const Result<QVariant> big = PropertyList::parse(xml("<integer>99999999999999999999</integer>"));
    EXPECT_FALSE(big);
    // The refusal quotes the text it could not read.
    EXPECT_EQ(big.error(), QStringLiteral("the integer 99999999999999999999 does not fit in 64 bits"));
    // Nor is an unsigned value above qint64 written: it would come back negative.
    EXPECT_TRUE(PropertyList::toXml(QVariantMap{{"k", quint64(1) << 63}}).isEmpty());
}

// A value that cannot be read is left out of the dictionary that holds it, and only it; the strict
// reading refuses the whole list with the same words.
TEST(PropertyList, AValueThatCannotBeReadIsLeftOutOfItsDictionaryAlone) {
    // Each case pairs the input bytes with the lenient result and the description of its single
    // skip.
    struct Case {
        const char* name;
        QByteArray bytes;
        // What the lenient read must keep after leaving the bad value out.
        QVariantMap value;
        QString skipped;  // describe()
    };
    // A path shows keys in quotes and list positions as item n, joined by >: key l, then item 0,
    // then key a gives 'l' > item 0 > 'a'. A bad integer inside a list drops the whole list, but a
    // bad entry in a dictionary within a list drops only that entry and leaves an empty
    // dictionary.
    const std::vector<Case> cases = {
        {"integer beyond 64 bits",
         xml("<dict><key>a</key><integer>99999999999999999999</integer><key>b</key><integer>2</integer></"
             "dict>"),
         {{"b", qint64(2)}},
         "'a': the integer 99999999999999999999 does not fit in 64 bits"},
        {"empty integer, end tag with a blank",
         xml("<dict><key>a</key><integer></integer ><key>b</key><true/></dict>"),
         {{"b", true}},
         "'a': not a whole number: ''"},
        {"empty-element integer",
         xml("<dict><key>a</key><integer/><key>b</key><true/></dict>"),
         {{"b", true}},
         "'a': not a whole number: ''"},
        {"nested dictionary",
         xml("<dict><key>o</key><dict><key>a</key><integer>1e3</integer><key>b</key><integer>1</integer>"
             "</dict></dict>"),
         {{"o", QVariantMap{{"b", qint64(1)}}}},
         "'o' > 'a': not a whole number: '1e3'"},
        {"a list holding one, left out whole",
         xml("<dict><key>l</key><array><integer>1</integer><integer>0x1ffffffffffffffff</integer></array>"
             "<key>b</key><integer>1</integer></dict>"),
         {{"b", qint64(1)}},
         "'l': item 1: the integer 0x1ffffffffffffffff does not fit in 64 bits"},
        {"in a dictionary in a list",
         xml("<dict><key>l</key><array><dict><key>a</key><integer>x</integer></dict></array></dict>"),
         {{"l", QVariantList{QVariantMap{}}}},
         "'l' > item 0 > 'a': not a whole number: 'x'"},
        {"keyed-archive UID",
         binary({"\xD2" + ref(1) + ref(2) + ref(3) + ref(4),
                 "\x51"
                 "u",
                 "\x51"
                 "b",
                 "\x80\x01", "\x10\x05"}),
         {{"b", qint64(5)}},
         "'u': a value of an unknown type"},
        {"binary 128-bit integer",
         binary({"\xD2" + ref(1) + ref(2) + ref(3) + ref(4),
                 "\x51"
                 "a",
                 "\x51"
                 "b",
                 big128(), "\x10\x05"}),
         {{"b", qint64(5)}},
         "'a': an integer does not fit in 64 bits"},
    };
    // parseSkippingBadValues returns the value without the bad entry plus a list of what it
    // skipped. describe() gives the path and the reason, and the strict parse must fail with
    // exactly that text.
    for (const Case& c : cases) {
        const Result<PropertyList::Contents> read = PropertyList::parseSkippingBadValues(c.bytes);
        ASSERT_TRUE(read) << c.name << ": " << read.error().toStdString();
        EXPECT_EQ(read->value.toMap(), c.value) << c.name;
        // Each case has exactly one bad value, so exactly one skip must be recorded.
        ASSERT_EQ(read->skipped.size(), 1) << c.name;
        EXPECT_EQ(read->skipped[0].describe(), c.skipped) << c.name;
        const Result<QVariant> strict = PropertyList::parse(c.bytes);
        EXPECT_FALSE(strict) << c.name;
        EXPECT_EQ(strict.error(), c.skipped) << c.name;
    }
}

}  // namespace
