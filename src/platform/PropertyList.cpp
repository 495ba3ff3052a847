#include "PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <cstdlib>
#include <memory>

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
            return QVariant(QDateTime::fromMSecsSinceEpoch((kPlistEpoch + sec) * 1000 + usec / 1000, QTimeZone::utc()));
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

plist_t fromVariant(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Bool: return plist_new_bool(v.toBool());
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong: return plist_new_uint(uint64_t(v.toLongLong()));
        case QMetaType::Float:
        case QMetaType::Double: return plist_new_real(v.toDouble());
        case QMetaType::QString: return plist_new_string(v.toString().toUtf8().constData());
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
        default: return nullptr;
    }
}

}  // namespace

std::optional<QVariant> parse(const QByteArray& bytes, QString* error) {
    if (bytes.isEmpty()) {
        if (error) *error = QStringLiteral("empty property list");
        return std::nullopt;
    }
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    PlistPtr keep(root);
    if (!root) {
        if (error) *error = QStringLiteral("not a readable property list");
        return std::nullopt;
    }
    return toVariant(root, 0, error);
}

std::optional<QVariant> readFile(const QString& path, QString* error) {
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
    return parse(file.readAll(), error);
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
