// What the plumeo-cli commands share: their error line and the settings a run reads.
//
// Thread: main.
#pragma once

#include "platform/UserDefaults.h"

#include <QString>
#include <memory>

// One line on standard error, "plumeo-cli: TEXT".
void printError(const QString& text);

// Whether `a` and `b` name the same file: the same path once made absolute and clean, or, when both
// exist, the same file under two names (a link, a different spelling): same device and inode.
bool sameFile(const QString& a, const QString& b);

// The settings file at `path` (empty: the app's own), read for this run. An unreadable file is said
// once and the run goes on with the defaults (the file itself is left alone); so is each value that
// cannot be read, and the run goes on with the others.
std::unique_ptr<UserDefaults> loadRunDefaults(const QString& path);
