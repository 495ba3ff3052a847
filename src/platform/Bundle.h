// Bundle: the program's resources (masks, sounds, pictures, the settings list). They are embedded
// with Qt's resource system under ":/plumeo/"; a file of the same name in the override folder, when
// one is set, takes their place.
//
// Thread: pathForResource from any thread; setOverrideFolder at start-up, before other threads run.
#pragma once

#include <QString>

namespace Bundle {

// "name.type" in the override folder, else the embedded one; empty when neither exists.
QString pathForResource(const QString& name, const QString& type);
void setOverrideFolder(const QString& folder);

}  // namespace Bundle
