// Bundle: the program's resources (masks, sounds, pictures, the settings list). They are embedded
// with Qt's resource system under ":/plumeo/". A program may instead be pointed at a bundle folder
// (plumeo --resources DIR, for trying new artwork): then every resource comes from that folder, and
// one missing there is missing, exactly as a resource missing from the program would be.
//
// Thread: pathForResource from any thread; setBundleFolder at start-up, before other threads run.
#pragma once

#include <QString>

namespace Bundle {

// "name.type" in the bundle folder when one is set, else the embedded one; empty when it is missing.
QString pathForResource(const QString& name, const QString& type);
// An empty folder goes back to the embedded resources.
void setBundleFolder(const QString& folder);

}  // namespace Bundle
