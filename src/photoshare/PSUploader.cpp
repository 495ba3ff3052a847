/*
 * XML escaping for request bodies, and a base request whose start always fails.
 */
#include "photoshare/PSUploader.h"

QString PSUploader::encodeXML(const QString& text) {
    QString s = text;
    // If this ran after the other replacements, "<" would end up as "&amp;lt;".
    s.replace(u'&', QStringLiteral("&amp;"));
    s.replace(u'<', QStringLiteral("&lt;"));
    s.replace(u'>', QStringLiteral("&gt;"));
    s.replace(u'\'', QStringLiteral("&apos;"));
    s.replace(u'"', QStringLiteral("&quot;"));
    return s;
}

Status PSUploader::startUploading() { return Status::error(QStringLiteral("this request sends nothing")); }
