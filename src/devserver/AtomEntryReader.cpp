/*
 * Parses one upload entry with QXmlStreamReader, token by token, and streams the picture out
 * through Base64Sink. read() walks the document and accepts only the Atom <entry> as the root
 * element. It hands each title and nickname to readText() and the raw_data element to
 * readPicture(). readPicture() feeds every text token to a Base64Sink, which decodes whole quads
 * into a buffer and writes that buffer to the picture device each time it reaches 64 KiB, and once
 * more at the end. Each helper returns a Status at the first rule broken, and read() returns that
 * Status at once.
 */
#include "devserver/AtomEntryReader.h"

#include <QIODevice>
#include <QXmlStreamReader>

namespace {

using devserver::Result;
using devserver::Status;

// Strict Base64 (the standard alphabet), decoded piece by piece into a device.
class Base64Sink {
public:
    // Reserves room for one flush threshold plus the up to three bytes a quad adds, so the buffer
    // never grows past its reservation.
    explicit Base64Sink(QIODevice* out) : out_(out) { buffer_.reserve(kFlushAt + 3); }

    // Refused when the text breaks the rules; an I/O error when the device does not take the bytes.
    Status feed(QStringView text) {
        // Text can arrive in several Characters tokens, split anywhere. quad_, filled_ and
        // padding_ carry a partial quad from one call to the next, so a quad split across tokens
        // still decodes.
        for (const QChar ch : text) {
            const int v = value(ch.unicode());
            if (v < 0) {
                if (ch != u'=') return refuse(QStringLiteral("raw_data holds a character outside Base64"));
                // Padding completes the last quad: two after two letters, one after three.
                if (filled_ < 2) return refuse(QStringLiteral("raw_data has padding in the wrong place"));
                ++padding_;
                quad_[filled_++] = 0;
            } else {
                // A letter after any '=' is refused, so padding can only be followed by more
                // padding within the same quad.
                if (padding_ > 0) return refuse(QStringLiteral("raw_data goes on after its padding"));
                quad_[filled_++] = v;
            }
            if (filled_ == 4) {
                if (Status s = emitQuad(); !s) return s;
            }
            // length_ counts every accepted character so that finish() can tell an empty raw_data
            // from one whose quads were all written.
            ++length_;
        }
        return {};
    }

    Status finish() {
        if (length_ == 0) return refuse(QStringLiteral("raw_data is empty"));
        // A leftover partial quad means the length is not a multiple of four; for example,
        // 'AAAAAA' leaves filled_ at 2.
        if (filled_ != 0)
            return refuse(QStringLiteral("raw_data is not padded to a multiple of four characters"));
        return flush();
    }

    qint64 written() const { return written_; }

private:
    static constexpr qsizetype kFlushAt = 64 * 1024;

    static int value(char16_t c) {
        if (c >= u'A' && c <= u'Z') return c - u'A';
        if (c >= u'a' && c <= u'z') return c - u'a' + 26;
        if (c >= u'0' && c <= u'9') return c - u'0' + 52;
        if (c == u'+') return 62;
        if (c == u'/') return 63;
        return -1;
    }

    Status emitQuad() {
        filled_ = 0;
        if (done_) return refuse(QStringLiteral("raw_data goes on after its padding"));
        // Packs the four sextets into 24 bits, most significant first; a padded quad yields only
        // its top 2 or 1 bytes. For example, 'AAE=' gives quad 0,0,4,0, bits 0x000100 and padding
        // 1, so the bytes are 0x00 and 0x01.
        const unsigned bits = unsigned(quad_[0]) << 18 | unsigned(quad_[1]) << 12 | unsigned(quad_[2]) << 6 |
                              unsigned(quad_[3]);
        // Padding one leaves 2 unused bits at the bottom of quad_[2], and padding two leaves 4 in
        // quad_[1]. 'AAB=' is refused because 'B' is 1, while 'AAE=' passes.
        const int bytes = 3 - padding_;
        // The bits that padding leaves over must be zero, so that each picture has one spelling.
        if ((padding_ == 1 && (quad_[2] & 0x3)) || (padding_ == 2 && (quad_[1] & 0xF)))
            return refuse(QStringLiteral("raw_data has stray bits before its padding"));
        buffer_.append(char(bits >> 16));
        if (bytes > 1) buffer_.append(char(bits >> 8 & 0xFF));
        if (bytes > 2) buffer_.append(char(bits & 0xFF));
        if (padding_ > 0) done_ = true;
        // Writes only once the buffer reaches kFlushAt, so the device gets 64 KiB writes rather
        // than one per quad; finish() writes the remainder.
        return buffer_.size() < kFlushAt ? Status() : flush();
    }

    Status flush() {
        if (buffer_.isEmpty()) return {};
        if (out_->write(buffer_) != buffer_.size()) return Status::ioError(out_->errorString());
        written_ += buffer_.size();
        buffer_.clear();
        return {};
    }

    static Status refuse(const QString& why) { return Status::refused(why); }

    QIODevice* out_;
    QByteArray buffer_;
    int quad_[4] = {};
    int filled_ = 0;
    int padding_ = 0;
    bool done_ = false;
    qint64 length_ = 0;
    qint64 written_ = 0;
};

// Reads the text of a title or nickname (the reader is at its start tag).
Status readText(QXmlStreamReader& xml, bool* seen, QString* text) {
    const QString name = xml.name().toString();
    if (*seen) return Status::refused(QStringLiteral("<%1> is given twice").arg(name));
    *seen = true;
    *text = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    // ErrorOnUnexpectedElement turns any child element into an XML error, which is reported here
    // as a refusal. On success the reader stands on the end tag, so read() never sees it.
    if (xml.hasError())
        return Status::refused(QStringLiteral("malformed <%1>: %2").arg(name, xml.errorString()));
    if (text->size() > AtomEntryReader::kMaxTextLength)
        return Status::refused(QStringLiteral("<%1> is longer than %2 characters")
                                   .arg(name)
                                   .arg(AtomEntryReader::kMaxTextLength));
    return {};
}

// Reads a raw_data element (the reader is at its start tag) into `picture`; the number of bytes.
Result<qint64> readPicture(QXmlStreamReader& xml, QIODevice* picture) {
    const QXmlStreamAttributes attributes = xml.attributes();
    if (attributes.value(QLatin1String("mode")) != QLatin1String("base64") ||
        attributes.value(QLatin1String("type")) != QLatin1String("image/jpeg"))
        return Status::refused(QStringLiteral("raw_data must be mode=\"base64\" type=\"image/jpeg\""));
    Base64Sink sink(picture);
    for (;;) {
        // Reads tokens until raw_data's end tag. CDATA and white space arrive as Characters and go
        // to the sink, which refuses white space. Comments are skipped, and a nested element or
        // processing instruction is refused.
        switch (xml.readNext()) {
            case QXmlStreamReader::Characters:
                if (Status s = sink.feed(xml.text()); !s) return s;
                break;
            case QXmlStreamReader::EndElement:
                if (Status s = sink.finish(); !s) return s;
                return sink.written();
            case QXmlStreamReader::Comment:
                break;
            case QXmlStreamReader::Invalid:
                return Status::refused(QStringLiteral("malformed XML: %1").arg(xml.errorString()));
            default:
                return Status::refused(QStringLiteral("raw_data holds more than text"));
        }
    }
}

}  // namespace

devserver::Result<AtomEntryReader::Entry> AtomEntryReader::read(QIODevice* body, QIODevice* picture) {
    Entry entry;
    QXmlStreamReader xml(body);
    const QLatin1String atom(kAtomNamespace);
    // inEntry turns true at the root start tag, entryDone at its end tag and sawPicture at the
    // first raw_data. All three are checked after the loop.
    bool inEntry = false, entryDone = false, sawPicture = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        switch (token) {
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
                return Status::refused(QStringLiteral("no DTD or entities, please"));
            case QXmlStreamReader::Characters:
                if (!xml.isWhitespace())
                    return Status::refused(QStringLiteral("text outside the entry's elements"));
                continue;
            case QXmlStreamReader::EndElement:
                if (xml.name() == QLatin1String("entry")) entryDone = true;
                continue;
            case QXmlStreamReader::StartElement:
                break;
            default:  // the document's start and end, comments, processing instructions
                continue;
        }
        // The first start element must be the Atom entry. Later start elements are its children,
        // and readText() and readPicture() consume each child through its end tag.
        if (!inEntry) {
            if (xml.name() != QLatin1String("entry") || xml.namespaceUri() != atom)
                return Status::refused(QStringLiteral("not an Atom 0.3 entry"));
            inEntry = true;
            continue;
        }
        if (xml.namespaceUri() != atom)
            return Status::refused(QStringLiteral("element <%1> outside the Atom namespace").arg(xml.name()));
        if (xml.name() == QLatin1String("title")) {
            if (Status s = readText(xml, &entry.hasTitle, &entry.title); !s) return s;
        } else if (xml.name() == QLatin1String("nickname")) {
            if (Status s = readText(xml, &entry.hasNickname, &entry.nickname); !s) return s;
        } else if (xml.name() == QLatin1String("raw_data")) {
            if (sawPicture) return Status::refused(QStringLiteral("<raw_data> is given twice"));
            sawPicture = true;
            Result<qint64> bytes = readPicture(xml, picture);
            if (!bytes) return bytes.status();
            entry.pictureBytes = *bytes;
        } else {
            return Status::refused(QStringLiteral("unexpected element <%1>").arg(xml.name()));
        }
    }
    // atEnd() is also true after a parse error, so the error is checked before the entry's
    // completeness.
    if (xml.hasError()) return Status::refused(QStringLiteral("malformed XML: %1").arg(xml.errorString()));
    if (!inEntry || !entryDone) return Status::refused(QStringLiteral("not an Atom 0.3 entry"));
    if (!sawPicture) return Status::refused(QStringLiteral("the entry has no raw_data"));
    return entry;
}
