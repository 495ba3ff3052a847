// `plumeo-cli defaults`: reads, writes and deletes keys of the user-defaults file that the app and
// `plumeo-cli process` share (or of the file --defaults names). Returns the exit status:
// 0 done, 1 a key that is not set or a file that cannot be read or written, 2 usage error.
//
// Thread: main, with a QCoreApplication.
#pragma once

#include <QStringList>

int runDefaultsCommand(const QStringList& arguments);
