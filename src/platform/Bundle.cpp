/*
 * Maps a resource name and type to the path of an existing file, taken from the bundle folder when
 * one is set, else from the embedded resources, and returns empty when there is no such file.
 */
#include "platform/Bundle.h"

#include <QDir>
#include <QFileInfo>

namespace Bundle {
namespace {
QString& bundleFolder() {
    static QString folder;
    return folder;
}
}  // namespace

QString pathForResource(const QString& name, const QString& type) {
    const QString file = type.isEmpty() ? name : name + u'.' + type;
    // A slash or a leading dot is refused, which also rules out "." and "..", so the path always
    // names a file directly inside the folder or prefix.
    if (file.isEmpty() || file.contains(u'/') || file.startsWith(u'.')) return {};
    const QString path =
        bundleFolder().isEmpty() ? QStringLiteral(":/plumeo/") + file : QDir(bundleFolder()).filePath(file);
    return QFileInfo(path).isFile() ? path : QString();
}

void setBundleFolder(const QString& folder) { bundleFolder() = folder; }

}  // namespace Bundle
