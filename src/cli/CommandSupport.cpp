#include "cli/CommandSupport.h"

#include <QTextStream>

void printError(const QString& text) { QTextStream(stderr) << "plumeo-cli: " << text << Qt::endl; }

std::unique_ptr<UserDefaults> loadRunDefaults(const QString& path) {
    auto defaults = std::make_unique<UserDefaults>(path.isEmpty() ? UserDefaults::defaultPath() : path);
    if (const Status loaded = defaults->load(); !loaded)
        printError(QStringLiteral("%1: unreadable settings, using the defaults (%2)")
                       .arg(defaults->path(), loaded.message()));
    return defaults;
}
