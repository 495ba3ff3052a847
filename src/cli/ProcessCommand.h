// `plumeo-cli process`: the picture pipeline from a terminal. Returns the exit status:
// 0 every picture saved, 1 some failed (one line each on standard error), 2 usage error.
//
// Thread: main, with a QCoreApplication.
#pragma once

#include <QStringList>

int runProcessCommand(const QStringList& arguments);
