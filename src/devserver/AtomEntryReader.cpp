#include "devserver/AtomEntryReader.h"

#include <QIODevice>
#include <QXmlStreamReader>

namespace {

// Strict Base64 (the standard alphabet), decoded piece by piece into a device.
class Base64Sink {
public:
    explicit Base64Sink(QIODevice* out) : out_(out) { buffer_.reserve(kFlushAt + 3); }

    // False when the text breaks the rules; *error says how.
    bool feed(QStringView text, QString* error) {
        for (const QChar ch : text) {
            const int v = value(ch.unicode());
            if (v < 0) {
                if (ch != u'=')
                    return refuse(error, QStringLiteral("raw_data holds a character outside Base64"));
                // Padding completes the last quad: two after two letters, one after three.
                if (filled_ < 2)
                    return refuse(error, QStringLiteral("raw_data has padding in the wrong place"));
                ++padding_;
                quad_[filled_++] = 0;
            } else {
                if (padding_ > 0) return refuse(error, QStringLiteral("raw_data goes on after its padding"));
                quad_[filled_++] = v;
            }
            if (filled_ == 4) {
                if (!emitQuad(error)) return false;
            }
            ++length_;
        }
        return true;
    }

    bool finish(QString* error) {
        if (length_ == 0) return refuse(error, QStringLiteral("raw_data is empty"));
        if (filled_ != 0)
            return refuse(error, QStringLiteral("raw_data is not padded to a multiple of four characters"));
        return flush(error);
    }

    bool writeFailed() const { return writeFailed_; }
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

    bool emitQuad(QString* error) {
        filled_ = 0;
        if (done_) return refuse(error, QStringLiteral("raw_data goes on after its padding"));
        const unsigned bits = unsigned(quad_[0]) << 18 | unsigned(quad_[1]) << 12 | unsigned(quad_[2]) << 6 |
                              unsigned(quad_[3]);
        const int bytes = 3 - padding_;
        // The bits that padding leaves over must be zero, so that each picture has one spelling.
        if ((padding_ == 1 && (quad_[2] & 0x3)) || (padding_ == 2 && (quad_[1] & 0xF)))
            return refuse(error, QStringLiteral("raw_data has stray bits before its padding"));
        buffer_.append(char(bits >> 16));
        if (bytes > 1) buffer_.append(char(bits >> 8 & 0xFF));
        if (bytes > 2) buffer_.append(char(bits & 0xFF));
        if (padding_ > 0) done_ = true;
        return buffer_.size() < kFlushAt || flush(error);
    }

    bool flush(QString* error) {
        if (buffer_.isEmpty()) return true;
        if (out_->write(buffer_) != buffer_.size()) {
            writeFailed_ = true;
            if (error) *error = out_->errorString();
            return false;
        }
        written_ += buffer_.size();
        buffer_.clear();
        return true;
    }

    static bool refuse(QString* error, const QString& why) {
        if (error) *error = why;
        return false;
    }

    QIODevice* out_;
    QByteArray buffer_;
    int quad_[4] = {};
    int filled_ = 0;
    int padding_ = 0;
    bool done_ = false;
    bool writeFailed_ = false;
    qint64 length_ = 0;
    qint64 written_ = 0;
};

using Outcome = AtomEntryReader::Outcome;

Outcome refused(QString* error, const QString& why) {
    if (error) *error = why;
    return Outcome::Refused;
}

// Reads the text of a title or nickname (the reader is at its start tag).
Outcome readText(QXmlStreamReader& xml, bool* seen, QString* text, QString* error) {
    const QString name = xml.name().toString();
    if (*seen) return refused(error, QStringLiteral("<%1> is given twice").arg(name));
    *seen = true;
    *text = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (xml.hasError())
        return refused(error, QStringLiteral("malformed <%1>: %2").arg(name, xml.errorString()));
    if (text->size() > AtomEntryReader::kMaxTextLength)
        return refused(error, QStringLiteral("<%1> is longer than %2 characters")
                                  .arg(name)
                                  .arg(AtomEntryReader::kMaxTextLength));
    return Outcome::Read;
}

}  // namespace

AtomEntryReader::Outcome AtomEntryReader::read(QIODevice* body, QIODevice* picture, Entry* entry,
                                               QString* error) {
    *entry = {};
    QXmlStreamReader xml(body);
    const QLatin1String atom(kAtomNamespace);
    bool inEntry = false, entryDone = false, sawPicture = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        switch (token) {
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
                return refused(error, QStringLiteral("no DTD or entities, please"));
            case QXmlStreamReader::Characters:
                if (!xml.isWhitespace())
                    return refused(error, QStringLiteral("text outside the entry's elements"));
                continue;
            case QXmlStreamReader::EndElement:
                if (xml.name() == QLatin1String("entry")) entryDone = true;
                continue;
            case QXmlStreamReader::StartElement:
                break;
            default:  // the document's start and end, comments, processing instructions
                continue;
        }
        if (!inEntry) {
            if (xml.name() != QLatin1String("entry") || xml.namespaceUri() != atom)
                return refused(error, QStringLiteral("not an Atom 0.3 entry"));
            inEntry = true;
            continue;
        }
        if (xml.namespaceUri() != atom)
            return refused(error, QStringLiteral("element <%1> outside the Atom namespace").arg(xml.name()));
        if (xml.name() == QLatin1String("title")) {
            if (const Outcome o = readText(xml, &entry->hasTitle, &entry->title, error); o != Outcome::Read)
                return o;
        } else if (xml.name() == QLatin1String("nickname")) {
            if (const Outcome o = readText(xml, &entry->hasNickname, &entry->nickname, error);
                o != Outcome::Read)
                return o;
        } else if (xml.name() == QLatin1String("raw_data")) {
            if (sawPicture) return refused(error, QStringLiteral("<raw_data> is given twice"));
            sawPicture = true;
            const QXmlStreamAttributes attributes = xml.attributes();
            if (attributes.value(QLatin1String("mode")) != QLatin1String("base64") ||
                attributes.value(QLatin1String("type")) != QLatin1String("image/jpeg"))
                return refused(error, QStringLiteral("raw_data must be mode=\"base64\" type=\"image/jpeg\""));
            Base64Sink sink(picture);
            for (bool open = true; open;) {
                switch (xml.readNext()) {
                    case QXmlStreamReader::Characters:
                        if (!sink.feed(xml.text(), error))
                            return sink.writeFailed() ? Outcome::WriteFailed : Outcome::Refused;
                        break;
                    case QXmlStreamReader::EndElement:
                        open = false;
                        break;
                    case QXmlStreamReader::Comment:
                        break;
                    case QXmlStreamReader::Invalid:
                        return refused(error, QStringLiteral("malformed XML: %1").arg(xml.errorString()));
                    default:
                        return refused(error, QStringLiteral("raw_data holds more than text"));
                }
            }
            if (!sink.finish(error)) return sink.writeFailed() ? Outcome::WriteFailed : Outcome::Refused;
            entry->pictureBytes = sink.written();
        } else {
            return refused(error, QStringLiteral("unexpected element <%1>").arg(xml.name()));
        }
    }
    if (xml.hasError()) return refused(error, QStringLiteral("malformed XML: %1").arg(xml.errorString()));
    if (!inEntry || !entryDone) return refused(error, QStringLiteral("not an Atom 0.3 entry"));
    if (!sawPicture) return refused(error, QStringLiteral("the entry has no raw_data"));
    return Outcome::Read;
}
