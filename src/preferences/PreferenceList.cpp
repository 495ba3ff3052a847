/*
 * Reads a property list and accepts it only when its root is a dictionary, putting the file's name
 * before every failure message.
 */
#include "preferences/PreferenceList.h"

#include "platform/PropertyList.h"

#include <QFileInfo>

Result<QVariantMap> readPreferenceList(const QString& path) {
    // Only the file name, not its directory, appears in the message.
    const QString context =
        QStringLiteral("cannot read the settings list %1: ").arg(QFileInfo(path).fileName());
    const Result<QVariant> root = PropertyList::readFile(path);
    if (!root) return root.status().prefixed(context);
    if (root->typeId() != QMetaType::QVariantMap)
        return Status::error(context + QStringLiteral("the top level is not a dictionary"));
    return root->toMap();
}
