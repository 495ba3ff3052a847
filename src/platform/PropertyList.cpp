#include "platform/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTimeZone>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <plist/plist.h>

namespace PropertyList {
namespace {

struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Seconds between the Unix epoch and the property-list epoch (2001-01-01 UTC).
constexpr qint64 kPlistEpoch = 978307200;

QString nestedTooDeep() { return QStringLiteral("nested more than %1 levels deep").arg(kMaxDepth); }

// A value that libplist would read as something else is swapped, before libplist sees the bytes, for
// a text that no property list holds: a mark made of a token drawn afresh for each parse, followed by
// the number of the reason. Reading the tree then knows the marks for what they stand for.
class BadValueMarks {
public:
    // 13 letters and digits (77 bits) and one digit: a mark for one reason fits in the 14-character
    // text that takes the place of a 16-byte binary integer.
    static constexpr int kTokenLength = 13;

    QByteArray add(const QString& reason) {
        if (token_.isEmpty()) {
            static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
            token_.resize(kTokenLength);
            for (char& c : token_) c = kChars[QRandomGenerator::global()->bounded(int(sizeof kChars) - 1)];
        }
        reasons_.append(reason);
        return token_ + QByteArray::number(reasons_.size() - 1);
    }
    // The reason `text` stands for, when it is a mark.
    std::optional<QString> reasonFor(const char* text) const {
        if (reasons_.isEmpty() || !text || std::strncmp(text, token_.constData(), kTokenLength) != 0)
            return std::nullopt;
        bool ok = false;
        const qsizetype n = QByteArray(text + kTokenLength).toLongLong(&ok);
        if (!ok || n < 0 || n >= reasons_.size()) return std::nullopt;
        return reasons_[n];
    }

private:
    QByteArray token_;
    QStringList reasons_;
};

// ---- Checks on the raw bytes, before libplist sees them ----

// libplist reads an integer's text with strtoull and keeps whatever that gives: digits past 64 bits
// become 18446744073709551615 (and then -1 here), "1e3" becomes 1. Such a value would be read, and
// written back, as another number. What strtoull reads in full (decimal, 0x hex, a leading 0 for
// octal) within the range of qint64 reads as itself.
Status checkIntegerText(QByteArray text) {
    text = text.trimmed();
    const QString shown = QString::fromUtf8(text.left(40));
    const bool negative = text.startsWith('-');
    if (negative || text.startsWith('+')) text.remove(0, 1);
    const Status notWhole = Status::error(QStringLiteral("not a whole number: '%1'").arg(shown));
    if (text.isEmpty() || text[0] < '0' || text[0] > '9') return notWhole;
    char* end = nullptr;
    errno = 0;
    const unsigned long long magnitude = std::strtoull(text.constData(), &end, 0);
    if (end != text.constData() + text.size()) return notWhole;
    const unsigned long long limit = negative ? 1ULL << 63 : (1ULL << 63) - 1;
    if (errno == ERANGE || magnitude > limit)
        return Status::error(QStringLiteral("the integer %1 does not fit in 64 bits").arg(shown));
    return Status::success();
}

// libplist parses both formats recursively, with no depth limit of its own: a few hundred thousand
// nested arrays overflow the stack. So the nesting is measured here, without recursion, before the
// bytes are handed over.

// XML: counts open elements. Comments, CDATA, processing instructions and declarations are skipped;
// a DOCTYPE with an internal subset (the only place entities can be declared) is refused outright.
// Returns the text to hand to libplist: `xml` with every integer that does not read as itself
// replaced by a marked <string>.
Result<QByteArray> checkXml(const QByteArray& xml, BadValueMarks& marks) {
    const char* p = xml.constData();
    const qsizetype n = xml.size();
    auto startsAt = [&](qsizetype i, const char* s) {
        const qsizetype len = qsizetype(std::strlen(s));
        return i + len <= n && std::memcmp(p + i, s, size_t(len)) == 0;
    };
    auto skipPast = [&](qsizetype i, const char* s) {
        const qsizetype at = xml.indexOf(s, i);
        return at < 0 ? n : at + qsizetype(std::strlen(s));
    };
    QByteArray out;
    qsizetype copied = 0;  // xml up to here is in `out`
    int depth = 0;
    for (qsizetype i = 0; i < n;) {
        if (p[i] != '<') {
            ++i;
        } else if (startsAt(i, "<!--")) {
            i = skipPast(i + 4, "-->");
        } else if (startsAt(i, "<![CDATA[")) {
            i = skipPast(i + 9, "]]>");
        } else if (startsAt(i, "<?")) {
            i = skipPast(i + 2, "?>");
        } else if (startsAt(i, "<!")) {
            qsizetype j = i + 2;
            while (j < n && p[j] != '>' && p[j] != '[') ++j;
            if (j < n && p[j] == '[')
                return Status::error(QStringLiteral("entities declared in a DOCTYPE are not accepted"));
            i = j + 1;
        } else if (startsAt(i, "</")) {
            --depth;
            i = skipPast(i + 2, ">");
        } else {
            const qsizetype close = xml.indexOf('>', i + 1);
            if (close < 0) break;  // unterminated: libplist reports it
            const bool empty = p[close - 1] == '/';
            if (!empty && ++depth > kMaxDepth) return Status::error(nestedTooDeep());
            const bool integer =
                startsAt(i, "<integer") && (close == i + 8 || empty || std::isspace(uchar(p[i + 8])));
            if (!integer) {
                i = close + 1;
                continue;
            }
            qsizetype textEnd = empty ? close + 1 : xml.indexOf('<', close + 1);
            if (textEnd < 0) textEnd = n;
            const Status readable =
                checkIntegerText(empty ? QByteArray() : xml.mid(close + 1, textEnd - close - 1));
            if (readable) {
                i = close + 1;
                continue;
            }
            // The element, from its start tag to its end tag, gives way to the mark. One with more
            // than text inside is refused whole, as it cannot be replaced on its own.
            qsizetype next = close + 1;
            if (!empty) {
                next = textEnd + 9;
                while (next < n && std::isspace(uchar(p[next]))) ++next;
                if (!startsAt(textEnd, "</integer") || next >= n || p[next] != '>') return readable;
                ++next;
                --depth;
            }
            out += xml.mid(copied, i - copied) + "<string>" + marks.add(readable.message()) + "</string>";
            copied = next;
            i = next;
        }
    }
    if (copied == 0) return xml;
    return out + xml.mid(copied);
}

// Binary: walks the object table without recursion, checking every offset and reference, and
// measures the deepest chain of containers. A reference cycle is refused.
class BinaryChecker {
public:
    explicit BinaryChecker(const QByteArray& b)
        : d_(reinterpret_cast<const uint8_t*>(b.constData())), n_(uint64_t(b.size())) {}

    Status check() {
        if (n_ < 8 + 32) return fail("truncated binary property list");
        const uint8_t* t = d_ + n_ - 32;
        offsetSize_ = t[6];
        refSize_ = t[7];
        count_ = be(t + 8, 8);
        const uint64_t top = be(t + 16, 8);
        tableAt_ = be(t + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || count_ == 0 ||
            top >= count_ || tableAt_ < 8 || tableAt_ >= n_ - 32 ||
            count_ > (n_ - 32 - tableAt_) / offsetSize_)
            return fail("damaged binary property list trailer");
        for (uint64_t obj = 0; obj < count_; ++obj) {
            if (Status s = checkText(obj); !s) return s;
            if (Status s = checkInteger(obj); !s) return s;
        }
        return checkNesting(top);
    }

    // Where the 16-byte integers beyond the range of qint64 start (found by check).
    const std::vector<uint64_t>& oversizedIntegers() const { return oversized_; }
    // The number of bytes such an integer takes: its marker and 16 bytes.
    static constexpr uint64_t kOversizedLength = 17;

private:
    static Status fail(const char* what) { return Status::error(QString::fromLatin1(what)); }
    static uint64_t be(const uint8_t* p, int size) {
        uint64_t v = 0;
        for (int i = 0; i < size; ++i) v = (v << 8) | p[i];
        return v;
    }
    uint64_t offsetOf(uint64_t obj) const { return be(d_ + tableAt_ + obj * offsetSize_, offsetSize_); }

    Status checkNesting(uint64_t top) const {
        // Depth per object: 0 unknown, -1 on the current path, else 1 + depth of its deepest child.
        std::vector<int> depth(size_t(count_), 0);
        struct Frame {
            uint64_t obj;
            std::vector<uint64_t> children;
            size_t next;
        };
        std::vector<Frame> stack;
        auto push = [&](uint64_t obj) -> bool {
            std::vector<uint64_t> children;
            if (!childrenOf(obj, &children)) return false;
            depth[size_t(obj)] = -1;
            stack.push_back({obj, std::move(children), 0});
            return true;
        };
        if (!push(top)) return fail("damaged binary property list object table");
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.next < f.children.size()) {
                const uint64_t c = f.children[f.next++];
                if (depth[size_t(c)] == -1) return fail("reference cycle in a binary property list");
                if (depth[size_t(c)] == 0) {
                    if (stack.size() >= size_t(kMaxDepth)) return Status::error(nestedTooDeep());
                    if (!push(c)) return fail("damaged binary property list object table");
                }
                continue;
            }
            int deepest = 0;
            for (uint64_t c : f.children) deepest = std::max(deepest, depth[size_t(c)]);
            depth[size_t(f.obj)] = deepest + 1;
            stack.pop_back();
        }
        return Status::success();
    }

    // The item count after a marker at `pos` (its low four bits, or the integer that follows);
    // false when it does not fit before the offset table. *next is where the items start.
    bool itemCount(uint64_t pos, uint64_t* items, uint64_t* next) const {
        *items = d_[pos] & 0x0F;
        *next = pos + 1;
        if (*items != 0x0F) return true;
        if (*next >= tableAt_ || (d_[*next] >> 4) != 0x1) return false;
        const int size = 1 << (d_[*next] & 0x0F);
        if (size > 8 || *next + 1 + uint64_t(size) > tableAt_) return false;
        *items = be(d_ + *next + 1, size);
        *next += 1 + uint64_t(size);
        return true;
    }

    // libplist aborts on a text with a NUL character in it (an assertion in its string reader).
    Status checkText(uint64_t obj) const {
        const uint64_t at = offsetOf(obj);
        if (at < 8 || at >= tableAt_) return fail("damaged binary property list object table");
        const int type = d_[at] >> 4;
        if (type != 0x5 && type != 0x6) return Status::success();
        uint64_t chars = 0, pos = 0;
        const uint64_t unit = type == 0x6 ? 2 : 1;
        if (!itemCount(at, &chars, &pos) || chars > (tableAt_ - pos) / unit)
            return fail("damaged binary property list object table");
        for (uint64_t i = 0; i < chars; ++i)
            if (d_[pos + i * unit] == 0 && (unit == 1 || d_[pos + i * unit + 1] == 0))
                return fail("a text holds a NUL character");
        return Status::success();
    }

    // A 16-byte integer holds a value of up to 128 bits; libplist keeps its low 8 bytes. Only a value
    // that fits in qint64 (the high 8 bytes repeat its sign) reads as itself; the others are noted.
    Status checkInteger(uint64_t obj) {
        const uint64_t at = offsetOf(obj);
        if ((d_[at] >> 4) != 0x1 || (d_[at] & 0x0F) != 4) return Status::success();
        if (at + kOversizedLength > tableAt_) return fail("damaged binary property list object table");
        const uint64_t high = be(d_ + at + 1, 8), low = be(d_ + at + 9, 8);
        if ((high != 0 || low > uint64_t(INT64_MAX)) && (high != ~uint64_t(0) || low <= uint64_t(INT64_MAX)))
            oversized_.push_back(at);
        return Status::success();
    }

    // The references held by container `obj` (none for other objects); false when anything lies
    // outside the object area or refers past the object table.
    bool childrenOf(uint64_t obj, std::vector<uint64_t>* out) const {
        const uint64_t at = offsetOf(obj);
        if (at < 8 || at >= tableAt_) return false;
        const int type = d_[at] >> 4;
        if (type != 0xA && type != 0xC && type != 0xD) return true;
        uint64_t items = 0, pos = 0;
        if (!itemCount(at, &items, &pos)) return false;
        const uint64_t refs = type == 0xD ? 2 : 1;
        if (items > (tableAt_ - pos) / (refSize_ * refs)) return false;
        out->reserve(size_t(items * refs));
        for (uint64_t i = 0; i < items * refs; ++i) {
            const uint64_t ref = be(d_ + pos + i * refSize_, refSize_);
            if (ref >= count_) return false;
            out->push_back(ref);
        }
        return true;
    }

    const uint8_t* d_;
    uint64_t n_;
    int offsetSize_ = 0, refSize_ = 0;
    uint64_t count_ = 0, tableAt_ = 0;
    std::vector<uint64_t> oversized_;
};

// Returns the bytes to hand to libplist: `bytes` with every integer beyond 64 bits replaced by a
// marked ASCII text of the same length (several objects may stand for one such integer in a file,
// so all share one mark).
Result<QByteArray> checkBinary(const QByteArray& bytes, BadValueMarks& marks) {
    BinaryChecker checker(bytes);
    if (Status s = checker.check(); !s) return s;
    if (checker.oversizedIntegers().empty()) return bytes;
    const QString reason = QStringLiteral("an integer does not fit in 64 bits");
    const QByteArray mark = marks.add(reason);
    // ASCII text (0x5F), its length as a one-byte integer (0x10), then the characters.
    const QByteArray text = "\x5F\x10" + QByteArray(1, char(mark.size())) + mark;
    static_assert(BadValueMarks::kTokenLength + 1 + 3 == BinaryChecker::kOversizedLength);
    QByteArray out = bytes;
    for (uint64_t at : checker.oversizedIntegers()) out.replace(qsizetype(at), text.size(), text);
    // Objects of a hostile file may overlap: what now lies under the text is checked afresh.
    BinaryChecker again(out);
    if (Status s = again.check(); !s) return s;
    if (!again.oversizedIntegers().empty()) return Status::error(reason);
    return out;
}

// UTF-16 XML (with or without a byte-order mark) becomes UTF-8, with its declaration saying so;
// a UTF-8 byte-order mark is dropped. libplist reads only UTF-8.
Result<QByteArray> toUtf8Xml(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return bytes.mid(3);
    const bool le = bytes.startsWith("\xFF\xFE") || (bytes.size() > 1 && bytes[0] == '<' && bytes[1] == '\0');
    const bool be = bytes.startsWith("\xFE\xFF") || (bytes.size() > 1 && bytes[0] == '\0' && bytes[1] == '<');
    if (!le && !be) return bytes;
    QStringDecoder decode(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    QString text = decode(bytes);
    if (decode.hasError()) return Status::error(QStringLiteral("not valid UTF-16 text"));
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    const qsizetype declEnd = text.startsWith(u"<?xml") ? text.indexOf(u"?>") : -1;
    if (declEnd > 0) {
        QString decl = text.left(declEnd);
        decl.replace(QStringLiteral("UTF-16"), QStringLiteral("UTF-8"), Qt::CaseInsensitive);
        text = decl + text.mid(declEnd);
    }
    return text.toUtf8();
}

// What libplist is given: the input checked, in UTF-8 when it is XML, with its bad values marked.
Result<QByteArray> checkedInput(const QByteArray& bytes, BadValueMarks& marks) {
    if (bytes.isEmpty()) return Status::error(QStringLiteral("empty property list"));
    if (bytes.size() > kMaxBytes) return Status::error(QStringLiteral("too large for a property list"));
    if (bytes.startsWith("bplist00")) return checkBinary(bytes, marks);
    const Result<QByteArray> utf8 = toUtf8Xml(bytes);
    if (!utf8) return utf8;
    // Never valid XML, and libplist aborts on a text that holds one.
    if (utf8->contains('\0')) return Status::error(QStringLiteral("a NUL character in XML text"));
    return checkXml(*utf8, marks);
}

// ---- The tree libplist built, as QVariant ----

QString takeText(char* text) {
    QString s = QString::fromUtf8(text ? text : "");
    std::free(text);
    return s;
}

class TreeReader {
public:
    explicit TreeReader(const BadValueMarks& marks) : marks_(marks) {}

    // The node as a QVariant, or why it cannot be read.
    Result<QVariant> read(plist_t node, int depth) {
        if (depth > kMaxDepth) return Status::error(nestedTooDeep());
        switch (plist_get_node_type(node)) {
            case PLIST_ARRAY:
                return list(node, depth);
            case PLIST_DICT:
                return dictionary(node, depth);
            default:
                return scalar(node);
        }
    }

    QList<SkippedValue> takeSkipped() { return std::move(skipped_); }

private:
    Result<QVariant> scalar(plist_t node) const {
        switch (plist_get_node_type(node)) {
            case PLIST_BOOLEAN: {
                uint8_t v = 0;
                plist_get_bool_val(node, &v);
                return QVariant(bool(v));
            }
            case PLIST_UINT: {
                uint64_t v = 0;
                plist_get_uint_val(node, &v);
                return QVariant(qint64(v));
            }
            case PLIST_REAL: {
                double v = 0;
                plist_get_real_val(node, &v);
                return QVariant(v);
            }
            case PLIST_STRING: {
                char* v = nullptr;
                plist_get_string_val(node, &v);
                if (const std::optional<QString> bad = marks_.reasonFor(v)) {
                    std::free(v);
                    return Status::error(*bad);
                }
                return QVariant(takeText(v));
            }
            case PLIST_KEY: {
                char* v = nullptr;
                plist_get_key_val(node, &v);
                return QVariant(takeText(v));
            }
            case PLIST_DATA: {
                char* v = nullptr;
                uint64_t n = 0;
                plist_get_data_val(node, &v, &n);
                QByteArray b(v ? v : "", qsizetype(v ? n : 0));
                std::free(v);
                return QVariant(b);
            }
            case PLIST_DATE: {
                int32_t sec = 0, usec = 0;
                plist_get_date_val(node, &sec, &usec);
                return QVariant(QDateTime::fromMSecsSinceEpoch((kPlistEpoch + sec) * 1000 + usec / 1000,
                                                               QTimeZone::utc()));
            }
            default:
                return Status::error(QStringLiteral("a value of an unknown type"));
        }
    }

    // A list with a value that cannot be read cannot be read itself.
    Result<QVariant> list(plist_t node, int depth) {
        QVariantList items;
        const uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i) {
            path_.append(qint64(i));
            const Result<QVariant> item = read(plist_array_get_item(node, i), depth + 1);
            path_.removeLast();
            if (!item) return item.status().prefixed(QStringLiteral("item %1: ").arg(i));
            items.append(*item);
        }
        return QVariant(items);
    }

    // An entry whose value cannot be read is left out and noted.
    Result<QVariant> dictionary(plist_t node, int depth) {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        std::unique_ptr<void, decltype(&std::free)> keepIter(it, &std::free);
        for (;;) {
            char* rawKey = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &rawKey, &value);
            if (!value) {
                std::free(rawKey);
                return QVariant(map);
            }
            // Only a damaged binary list has a key that is not a text.
            if (marks_.reasonFor(rawKey)) {
                std::free(rawKey);
                return Status::error(QStringLiteral("a dictionary key is not a text"));
            }
            const QString key = takeText(rawKey);
            path_.append(key);
            const Result<QVariant> item = read(value, depth + 1);
            if (item)
                map.insert(key, *item);
            else
                skipped_.append({path_, item.error()});
            path_.removeLast();
        }
    }

    const BadValueMarks& marks_;
    QVariantList path_;  // where the node being read sits
    QList<SkippedValue> skipped_;
};

// ---- Writing ----

plist_t fromVariant(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Bool:
            return plist_new_bool(v.toBool());
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
            return plist_new_uint(uint64_t(v.toLongLong()));
        case QMetaType::ULongLong:
            // Integers are read back as qint64: a larger one would come back negative.
            if (v.toULongLong() > uint64_t(INT64_MAX)) return nullptr;
            return plist_new_uint(uint64_t(v.toLongLong()));
        case QMetaType::Float:
        case QMetaType::Double:
            return plist_new_real(v.toDouble());
        case QMetaType::QString:
            return plist_new_string(v.toString().toUtf8().constData());
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            return plist_new_data(b.constData(), uint64_t(b.size()));
        }
        case QMetaType::QDateTime: {
            const qint64 ms = v.toDateTime().toMSecsSinceEpoch() - kPlistEpoch * 1000;
            return plist_new_date(int32_t(ms / 1000), int32_t((ms % 1000) * 1000));
        }
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            plist_t a = plist_new_array();
            for (const QVariant& item : v.toList()) {
                plist_t p = fromVariant(item);
                if (!p) {
                    plist_free(a);
                    return nullptr;
                }
                plist_array_append_item(a, p);
            }
            return a;
        }
        case QMetaType::QVariantMap: {
            plist_t d = plist_new_dict();
            const QVariantMap map = v.toMap();
            for (auto it = map.begin(); it != map.end(); ++it) {
                plist_t p = fromVariant(it.value());
                if (!p) {
                    plist_free(d);
                    return nullptr;
                }
                plist_dict_set_item(d, it.key().toUtf8().constData(), p);
            }
            return d;
        }
        default:
            return nullptr;
    }
}

}  // namespace

QString SkippedValue::describe() const {
    QStringList where;
    for (const QVariant& step : path)
        where << (step.typeId() == QMetaType::QString ? QStringLiteral("'%1'").arg(step.toString())
                                                      : QStringLiteral("item %1").arg(step.toLongLong()));
    return where.isEmpty() ? reason : where.join(QStringLiteral(" > ")) + QStringLiteral(": ") + reason;
}

Result<Contents> parseSkippingBadValues(const QByteArray& bytes) {
    BadValueMarks marks;
    const Result<QByteArray> input = checkedInput(bytes, marks);
    if (!input) return input.status();
    plist_t root = nullptr;
    plist_from_memory(input->constData(), uint32_t(input->size()), &root);
    PlistPtr keep(root);
    if (!root) return Status::error(QStringLiteral("not a well-formed property list (XML or binary)"));
    TreeReader reader(marks);
    Result<QVariant> value = reader.read(root, 0);
    if (!value) return value.status();
    return Contents{std::move(value).value(), reader.takeSkipped()};
}

Result<QVariant> parse(const QByteArray& bytes) {
    Result<Contents> contents = parseSkippingBadValues(bytes);
    if (!contents) return contents.status();
    if (!contents->skipped.isEmpty()) return Status::error(contents->skipped.first().describe());
    return std::move(contents).value().value;
}

Result<QVariant> readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return Status::error(file.errorString());
    if (file.size() > kMaxBytes) return Status::error(QStringLiteral("file too large for a property list"));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return Status::error(file.errorString());
    return parse(bytes);
}

QByteArray toXml(const QVariant& value) {
    PlistPtr root(fromVariant(value));
    if (!root) return {};
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    QByteArray out(xml ? xml : "", qsizetype(xml ? length : 0));
    std::free(xml);
    return out;
}

}  // namespace PropertyList
