#include "platform/Bundle.h"

#include <QDir>
#include <QFileInfo>

namespace Bundle {
namespace {
QString& overrideFolder() {
    static QString folder;
    return folder;
}
}  // namespace

QString pathForResource(const QString& name, const QString& type) {
    const QString file = type.isEmpty() ? name : name + u'.' + type;
    if (file.contains(u'/') || file.startsWith(u'.')) return {};
    if (!overrideFolder().isEmpty()) {
        const QString candidate = QDir(overrideFolder()).filePath(file);
        if (QFileInfo(candidate).isFile()) return candidate;
    }
    const QString embedded = QStringLiteral(":/plumeo/") + file;
    return QFileInfo::exists(embedded) ? embedded : QString();
}

void setOverrideFolder(const QString& folder) { overrideFolder() = folder; }

}  // namespace Bundle
