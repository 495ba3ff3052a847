#include "cli/CommandSupport.h"

#include <QTextStream>

void printError(const QString& text) { QTextStream(stderr) << "plumeo-cli: " << text << Qt::endl; }

std::unique_ptr<UserDefaults> loadRunDefaults(const QString& path) {
    auto defaults = std::make_unique<UserDefaults>(path.isEmpty() ? UserDefaults::defaultPath() : path);
    QString error;
    if (!defaults->load(&error))
        printError(
            QStringLiteral("%1: unreadable settings, using the defaults (%2)").arg(defaults->path(), error));
    return defaults;
}
