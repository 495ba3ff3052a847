// readPreferenceList: reads a settings list (XML or binary property list) whose top level must be a
// dictionary. On failure, one line that names the file.
//
// Thread: any.
#pragma once

#include "platform/Status.h"

#include <QString>
#include <QVariantMap>
#include <optional>

Result<QVariantMap> readPreferenceList(const QString& path);
