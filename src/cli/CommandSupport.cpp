/*
 * Helpers the command runners share: one error line on standard error, a check that two paths name
 * one file, and loading a run's settings so that every read problem is reported but none stops the
 * run.
 */
#include "cli/CommandSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <sys/stat.h>

void printError(const QString& text) { QTextStream(stderr) << "plumeo-cli: " << text << Qt::endl; }

bool sameFile(const QString& a, const QString& b) {
    // The path comparison runs first, so two spellings of a file that does not exist yet still
    // match; the stat fallback needs both files to exist and catches symbolic and hard links.
    if (QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath()))
        return true;
    struct stat sa;
    struct stat sb;
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::unique_ptr<UserDefaults> loadRunDefaults(const QString& path) {
    auto defaults = std::make_unique<UserDefaults>(path.isEmpty() ? UserDefaults::defaultPath() : path);
    if (const Status loaded = defaults->load(); !loaded)
        printError(QStringLiteral("%1: unreadable settings, using the defaults (%2)")
                       .arg(defaults->path(), loaded.message()));
    for (const PropertyList::SkippedValue& bad : defaults->skippedValues())
        printError(QStringLiteral("%1: ignoring %2").arg(defaults->path(), bad.describe()));
    return defaults;
}
