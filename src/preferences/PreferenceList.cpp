#include "preferences/PreferenceList.h"

#include "platform/PropertyList.h"

#include <QFileInfo>

std::optional<QVariantMap> readPreferenceList(const QString& path, QString* error) {
    QString why;
    auto root = PropertyList::readFile(path, &why);
    if (root && root->typeId() != QMetaType::QVariantMap) {
        root.reset();
        why = QStringLiteral("the top level is not a dictionary");
    }
    if (!root) {
        if (error)
            *error =
                QStringLiteral("cannot read the settings list %1: %2").arg(QFileInfo(path).fileName(), why);
        return std::nullopt;
    }
    return root->toMap();
}
