/*
 * Reads and writes a few EXIF tags through libexif, turning APP1 payloads and JPEG bytes into
 * Fields and back. Every libexif object is held by ExifPtr, so it is released on each return path.
 * Reading goes through load or exif_data_new_from_data and then through orientationOf and asciiOf.
 * Writing builds a fresh tag tree with newEntry and setAscii, saves it in Intel byte order and
 * wraps the saved bytes in a JPEG APP1 marker and length.
 */
#include "platform/ExifMetadata.h"

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <cstring>
#include <memory>

namespace ExifMetadata {
namespace {

struct ExifDataFree {
    void operator()(ExifData* d) const { exif_data_unref(d); }
};
using ExifPtr = std::unique_ptr<ExifData, ExifDataFree>;

// The bounds are checked before libexif sees the bytes. Fewer than 6 bytes cannot hold the
// "Exif\0\0" header, and anything above the upper cap is refused outright, so oversized input
// never reaches the parser.
ExifPtr load(const unsigned char* bytes, size_t size) {
    if (!bytes || size < 6 || size > 0xFFFF * 16) return nullptr;
    ExifPtr data(exif_data_new());
    if (!data) return nullptr;
    // Only the tags are needed; do not let libexif interpret maker notes.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_set_option(data.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
    // The load result is not checked. Whatever tags libexif managed to read are queried by the
    // caller, and absent tags read as defaults.
    exif_data_load_data(data.get(), bytes, unsigned(size));
    return data;
}

int orientationOf(ExifData* data) {
    ExifEntry* e = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    // The entry is trusted only if it is a SHORT with at least one component and two data bytes.
    // Anything else reads as 0, meaning no orientation.
    if (!e || e->format != EXIF_FORMAT_SHORT || e->components < 1 || e->size < 2 || !e->data) return 0;
    return exif_get_short(e->data, exif_data_get_byte_order(data));
}

QString asciiOf(ExifContent* content, ExifTag tag) {
    ExifEntry* e = exif_content_get_entry(content, tag);
    if (!e || e->format != EXIF_FORMAT_ASCII || !e->data) return {};
    // strnlen is bounded by e->size, so a value without a terminator is read only up to its stored
    // size. A value with an embedded terminator stops at that terminator.
    return QString::fromUtf8(reinterpret_cast<const char*>(e->data),
                             qsizetype(::strnlen(reinterpret_cast<const char*>(e->data), e->size)));
}

ExifEntry* newEntry(ExifData* data, ExifIfd ifd, ExifTag tag) {
    ExifEntry* e = exif_entry_new();
    if (!e) return nullptr;
    exif_content_add_entry(data->ifd[ifd], e);
    exif_entry_unref(e);  // the content holds it now
    e->tag = tag;
    return e;
}

// ASCII values carry their own terminator. For example, "abc" is stored as 4 zeroed bytes, of
// which the first 3 are copied, so components and size are both 4. An empty text is stored as a
// lone terminator.
void setAscii(ExifData* data, ExifIfd ifd, ExifTag tag, const QByteArray& text) {
    ExifEntry* e = newEntry(data, ifd, tag);
    if (!e) return;
    e->format = EXIF_FORMAT_ASCII;
    e->components = unsigned(text.size() + 1);
    e->size = unsigned(text.size() + 1);
    e->data = static_cast<unsigned char*>(calloc(1, e->size));  // libexif frees it with the entry
    if (e->data) std::memcpy(e->data, text.constData(), size_t(text.size()));
}

}  // namespace

int orientation(const QByteArray& app1) {
    ExifPtr data = load(reinterpret_cast<const unsigned char*>(app1.constData()), size_t(app1.size()));
    return data ? orientationOf(data.get()) : 0;
}

QByteArray app1Segment(const Fields& fields) {
    ExifPtr data(exif_data_new());
    if (!data) return {};
    exif_data_set_byte_order(data.get(), EXIF_BYTE_ORDER_INTEL);
    exif_data_set_data_type(data.get(), EXIF_DATA_TYPE_COMPRESSED);

    // Orientation is always written as 1 with Intel byte order. This matches the byte order set on
    // the data, so readers decode the same value.
    ExifEntry* o = newEntry(data.get(), EXIF_IFD_0, EXIF_TAG_ORIENTATION);
    if (!o) return {};
    o->format = EXIF_FORMAT_SHORT;
    o->components = 1;
    o->size = 2;
    o->data = static_cast<unsigned char*>(calloc(1, 2));
    if (!o->data) return {};
    exif_set_short(o->data, EXIF_BYTE_ORDER_INTEL, 1);

    // An invalid QDateTime formats to an empty text, which is still written, as a terminator only.
    const QByteArray date = fields.date.toString(u"yyyy:MM:dd HH:mm:ss").toLatin1();
    setAscii(data.get(), EXIF_IFD_0, EXIF_TAG_DATE_TIME, date);
    setAscii(data.get(), EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, date);
    if (!fields.software.isEmpty())
        setAscii(data.get(), EXIF_IFD_0, EXIF_TAG_SOFTWARE, fields.software.toUtf8());
    if (!fields.description.isEmpty())
        setAscii(data.get(), EXIF_IFD_0, EXIF_TAG_IMAGE_DESCRIPTION, fields.description.toUtf8());

    unsigned char* bytes = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data.get(), &bytes, &size);
    std::unique_ptr<unsigned char, decltype(&free)> keep(bytes, &free);
    // The JPEG segment length counts its own two bytes and must fit in 16 bits. For example, 100
    // bytes of EXIF data give a length of 102, written as 0x00 0x66 after FF E1.
    if (!bytes || size == 0 || size + 2 > 0xFFFF) return {};
    QByteArray segment;
    segment.reserve(qsizetype(size) + 4);
    segment.append(char(0xFF)).append(char(0xE1));
    segment.append(char((size + 2) >> 8)).append(char((size + 2) & 0xFF));
    segment.append(reinterpret_cast<const char*>(bytes), qsizetype(size));
    return segment;
}

// The orientation output is cleared first, so it reads 0 even when no EXIF data is found.
Fields read(const QByteArray& jpeg, int* orientationOut) {
    Fields fields;
    if (orientationOut) *orientationOut = 0;
    ExifPtr data(exif_data_new_from_data(reinterpret_cast<const unsigned char*>(jpeg.constData()),
                                         unsigned(jpeg.size())));
    if (!data) return fields;
    if (orientationOut) *orientationOut = orientationOf(data.get());
    fields.software = asciiOf(data->ifd[EXIF_IFD_0], EXIF_TAG_SOFTWARE);
    fields.description = asciiOf(data->ifd[EXIF_IFD_0], EXIF_TAG_IMAGE_DESCRIPTION);
    fields.date =
        QDateTime::fromString(asciiOf(data->ifd[EXIF_IFD_0], EXIF_TAG_DATE_TIME), u"yyyy:MM:dd HH:mm:ss");
    return fields;
}

}  // namespace ExifMetadata
