#include "platform/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QTimeZone>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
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

std::optional<QVariant> toVariant(plist_t node, int depth, QString* error) {
    if (depth > kMaxDepth) {
        if (error) *error = QStringLiteral("nested more than %1 levels deep").arg(kMaxDepth);
        return std::nullopt;
    }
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
            QString s = QString::fromUtf8(v ? v : "");
            std::free(v);
            return QVariant(s);
        }
        case PLIST_KEY: {
            char* v = nullptr;
            plist_get_key_val(node, &v);
            QString s = QString::fromUtf8(v ? v : "");
            std::free(v);
            return QVariant(s);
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
            return QVariant(
                QDateTime::fromMSecsSinceEpoch((kPlistEpoch + sec) * 1000 + usec / 1000, QTimeZone::utc()));
        }
        case PLIST_ARRAY: {
            QVariantList list;
            const uint32_t n = plist_array_get_size(node);
            for (uint32_t i = 0; i < n; ++i) {
                auto item = toVariant(plist_array_get_item(node, i), depth + 1, error);
                if (!item) return std::nullopt;
                list.append(*item);
            }
            return QVariant(list);
        }
        case PLIST_DICT: {
            QVariantMap map;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            std::unique_ptr<void, decltype(&std::free)> keepIter(it, &std::free);
            for (;;) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, it, &key, &value);
                if (!value) {
                    std::free(key);
                    break;
                }
                QString k = QString::fromUtf8(key ? key : "");
                std::free(key);
                auto item = toVariant(value, depth + 1, error);
                if (!item) return std::nullopt;
                map.insert(k, *item);
            }
            return QVariant(map);
        }
        default:
            if (error) *error = QStringLiteral("holds a value of an unknown type");
            return std::nullopt;
    }
}

// libplist reads an integer's text with strtoull and keeps whatever that gives: digits past 64 bits
// become 18446744073709551615 (and then -1 here), "1e3" becomes 1. Such a value would be read, and
// written back, as another number, so it is refused. What strtoull reads in full (decimal, 0x hex,
// a leading 0 for octal) within the range of qint64 is accepted.
bool checkIntegerText(QByteArray text, QString* error) {
    text = text.trimmed();
    const QByteArray shown = text.left(40);
    const bool negative = text.startsWith('-');
    if (negative || text.startsWith('+')) text.remove(0, 1);
    if (text.isEmpty() || text[0] < '0' || text[0] > '9') {
        if (error) *error = QStringLiteral("not a whole number: '%1'").arg(QString::fromUtf8(shown));
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long magnitude = std::strtoull(text.constData(), &end, 0);
    if (end != text.constData() + text.size()) {
        if (error) *error = QStringLiteral("not a whole number: '%1'").arg(QString::fromUtf8(shown));
        return false;
    }
    const unsigned long long limit = negative ? 1ULL << 63 : (1ULL << 63) - 1;
    if (errno == ERANGE || magnitude > limit) {
        if (error)
            *error = QStringLiteral("the integer %1 does not fit in 64 bits").arg(QString::fromUtf8(shown));
        return false;
    }
    return true;
}

// libplist parses both formats recursively, with no depth limit of its own: a few hundred thousand
// nested arrays overflow the stack. So the nesting is measured here, without recursion, before the
// bytes are handed over.

// XML: counts open elements. Comments, CDATA, processing instructions and declarations are skipped;
// a DOCTYPE with an internal subset (the only place entities can be declared) is refused outright.
bool checkXml(const QByteArray& xml, QString* error) {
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
    int depth = 0;
    for (qsizetype i = 0; i < n;) {
        if (p[i] != '<') {
            ++i;
            continue;
        }
        if (startsAt(i, "<!--")) {
            i = skipPast(i + 4, "-->");
        } else if (startsAt(i, "<![CDATA[")) {
            i = skipPast(i + 9, "]]>");
        } else if (startsAt(i, "<?")) {
            i = skipPast(i + 2, "?>");
        } else if (startsAt(i, "<!")) {
            qsizetype j = i + 2;
            while (j < n && p[j] != '>' && p[j] != '[') ++j;
            if (j < n && p[j] == '[') {
                if (error) *error = QStringLiteral("entities declared in a DOCTYPE are not accepted");
                return false;
            }
            i = j + 1;
        } else if (startsAt(i, "</")) {
            --depth;
            i = skipPast(i + 2, ">");
        } else {
            const qsizetype close = xml.indexOf('>', i + 1);
            if (close < 0) break;  // unterminated: libplist reports it
            const bool empty = p[close - 1] == '/';
            if (!empty && ++depth > kMaxDepth) {
                if (error) *error = QStringLiteral("nested more than %1 levels deep").arg(kMaxDepth);
                return false;
            }
            if (startsAt(i, "<integer") && (close == i + 8 || empty || std::isspace(uchar(p[i + 8])))) {
                qsizetype textEnd = empty ? close + 1 : xml.indexOf('<', close + 1);
                if (textEnd < 0) textEnd = n;
                if (!checkIntegerText(empty ? QByteArray() : xml.mid(close + 1, textEnd - close - 1), error))
                    return false;
            }
            i = close + 1;
        }
    }
    return true;
}

// Binary: walks the object table without recursion, checking every offset and reference, and
// measures the deepest chain of containers. A reference cycle is refused.
class BinaryChecker {
public:
    explicit BinaryChecker(const QByteArray& b)
        : d_(reinterpret_cast<const uint8_t*>(b.constData())), n_(uint64_t(b.size())) {}

    bool check(QString* error) {
        if (n_ < 8 + 32) return fail(error, "truncated binary property list");
        const uint8_t* t = d_ + n_ - 32;
        offsetSize_ = t[6];
        refSize_ = t[7];
        count_ = be(t + 8, 8);
        const uint64_t top = be(t + 16, 8);
        tableAt_ = be(t + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || count_ == 0 ||
            top >= count_ || tableAt_ < 8 || tableAt_ >= n_ - 32 ||
            count_ > (n_ - 32 - tableAt_) / offsetSize_)
            return fail(error, "damaged binary property list trailer");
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
        for (uint64_t obj = 0; obj < count_; ++obj)
            if (!checkText(obj, error) || !checkInteger(obj, error)) return false;
        if (!push(top)) return fail(error, "damaged binary property list object table");
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.next < f.children.size()) {
                const uint64_t c = f.children[f.next++];
                if (depth[size_t(c)] == -1) return fail(error, "reference cycle in a binary property list");
                if (depth[size_t(c)] == 0) {
                    if (stack.size() >= size_t(kMaxDepth)) {
                        if (error) *error = QStringLiteral("nested more than %1 levels deep").arg(kMaxDepth);
                        return false;
                    }
                    if (!push(c)) return fail(error, "damaged binary property list object table");
                }
                continue;
            }
            int deepest = 0;
            for (uint64_t c : f.children) deepest = std::max(deepest, depth[size_t(c)]);
            depth[size_t(f.obj)] = deepest + 1;
            stack.pop_back();
        }
        return true;
    }

private:
    static bool fail(QString* error, const char* what) {
        if (error) *error = QString::fromLatin1(what);
        return false;
    }
    static uint64_t be(const uint8_t* p, int size) {
        uint64_t v = 0;
        for (int i = 0; i < size; ++i) v = (v << 8) | p[i];
        return v;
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
    bool checkText(uint64_t obj, QString* error) const {
        const uint64_t at = be(d_ + tableAt_ + obj * offsetSize_, offsetSize_);
        if (at < 8 || at >= tableAt_) return fail(error, "damaged binary property list object table");
        const int type = d_[at] >> 4;
        if (type != 0x5 && type != 0x6) return true;
        uint64_t chars = 0, pos = 0;
        const uint64_t unit = type == 0x6 ? 2 : 1;
        if (!itemCount(at, &chars, &pos) || chars > (tableAt_ - pos) / unit)
            return fail(error, "damaged binary property list object table");
        for (uint64_t i = 0; i < chars; ++i)
            if (d_[pos + i * unit] == 0 && (unit == 1 || d_[pos + i * unit + 1] == 0))
                return fail(error, "a text holds a NUL character");
        return true;
    }

    // A 16-byte integer holds a value of up to 128 bits; libplist keeps its low 8 bytes. Only a value
    // that fits in qint64 (the high 8 bytes repeat its sign) reads as itself.
    bool checkInteger(uint64_t obj, QString* error) const {
        const uint64_t at = be(d_ + tableAt_ + obj * offsetSize_, offsetSize_);
        if ((d_[at] >> 4) != 0x1 || (d_[at] & 0x0F) != 4) return true;
        if (at + 1 + 16 > tableAt_) return fail(error, "damaged binary property list object table");
        const uint64_t high = be(d_ + at + 1, 8), low = be(d_ + at + 9, 8);
        if ((high == 0 && low <= uint64_t(INT64_MAX)) || (high == ~uint64_t(0) && low > uint64_t(INT64_MAX)))
            return true;
        return fail(error, "an integer does not fit in 64 bits");
    }

    // The references held by container `obj` (none for other objects); false when anything lies
    // outside the object area or refers past the object table.
    bool childrenOf(uint64_t obj, std::vector<uint64_t>* out) const {
        const uint64_t at = be(d_ + tableAt_ + obj * offsetSize_, offsetSize_);
        if (at < 8 || at >= tableAt_) return false;
        const uint8_t marker = d_[at];
        const int type = marker >> 4;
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
};

// UTF-16 XML (with or without a byte-order mark) becomes UTF-8, with its declaration saying so;
// a UTF-8 byte-order mark is dropped. libplist reads only UTF-8.
std::optional<QByteArray> toUtf8Xml(const QByteArray& bytes, QString* error) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return bytes.mid(3);
    const bool le = bytes.startsWith("\xFF\xFE") || (bytes.size() > 1 && bytes[0] == '<' && bytes[1] == '\0');
    const bool be = bytes.startsWith("\xFE\xFF") || (bytes.size() > 1 && bytes[0] == '\0' && bytes[1] == '<');
    if (!le && !be) return bytes;
    QStringDecoder decode(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    QString text = decode(bytes);
    if (decode.hasError()) {
        if (error) *error = QStringLiteral("not valid UTF-16 text");
        return std::nullopt;
    }
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    const qsizetype declEnd = text.startsWith(u"<?xml") ? text.indexOf(u"?>") : -1;
    if (declEnd > 0) {
        QString decl = text.left(declEnd);
        decl.replace(QStringLiteral("UTF-16"), QStringLiteral("UTF-8"), Qt::CaseInsensitive);
        text = decl + text.mid(declEnd);
    }
    return text.toUtf8();
}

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

namespace {
std::optional<QVariant> parseBytes(const QByteArray& bytes, QString* error) {
    if (bytes.isEmpty()) {
        if (error) *error = QStringLiteral("empty property list");
        return std::nullopt;
    }
    constexpr qsizetype kMaxBytes = 64 * 1024 * 1024;
    if (bytes.size() > kMaxBytes) {
        if (error) *error = QStringLiteral("too large for a property list");
        return std::nullopt;
    }
    QByteArray input = bytes;
    if (bytes.startsWith("bplist00")) {
        if (!BinaryChecker(bytes).check(error)) return std::nullopt;
    } else {
        auto utf8 = toUtf8Xml(bytes, error);
        if (!utf8) return std::nullopt;
        if (utf8->contains('\0')) {
            // Never valid XML, and libplist aborts on a text that holds one.
            if (error) *error = QStringLiteral("a NUL character in XML text");
            return std::nullopt;
        }
        if (!checkXml(*utf8, error)) return std::nullopt;
        input = *utf8;
    }
    plist_t root = nullptr;
    plist_from_memory(input.constData(), uint32_t(input.size()), &root);
    PlistPtr keep(root);
    if (!root) {
        if (error) *error = QStringLiteral("not a well-formed property list (XML or binary)");
        return std::nullopt;
    }
    return toVariant(root, 0, error);
}

std::optional<QVariant> readPath(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return std::nullopt;
    }
    constexpr qint64 kMaxFile = 64 * 1024 * 1024;
    if (file.size() > kMaxFile) {
        if (error) *error = QStringLiteral("file too large for a property list");
        return std::nullopt;
    }
    return parseBytes(file.readAll(), error);
}
}  // namespace

Result<QVariant> parse(const QByteArray& bytes) {
    QString why;
    std::optional<QVariant> value = parseBytes(bytes, &why);
    if (!value) return Status::error(why);
    return std::move(*value);
}

Result<QVariant> readFile(const QString& path) {
    QString why;
    std::optional<QVariant> value = readPath(path, &why);
    if (!value) return Status::error(why);
    return std::move(*value);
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
