// readPreferenceList: reads a settings list (XML or binary property list) whose top level must be a
// dictionary. On failure returns nullopt and sets *error to one line that names the file.
//
// Thread: any.
#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

std::optional<QVariantMap> readPreferenceList(const QString& path, QString* error);
