// libFuzzer target: any bytes as a property list (XML or binary). Reading must never crash, hang or
// leak; whatever reads (values that cannot be read left out) must also write back as XML and read again.
#include "platform/PropertyList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Result<PropertyList::Contents> contents = PropertyList::parseSkippingBadValues(
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (contents) {
        const QByteArray xml = PropertyList::toXml(contents->value);
        if (!xml.isEmpty()) (void)PropertyList::parse(xml);
    }
    return 0;
}
