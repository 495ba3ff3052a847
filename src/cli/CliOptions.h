// Options of `plumeo-cli process`, parsed and checked. Parsing never exits: a usage error comes back
// as text so the caller decides how to say it (exit status 2).
//
// Thread: main.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

struct ProcessOptions {
    QStringList files;
    QString album;     // empty: the app's album folder
    QString defaults;  // empty: the app's settings file
    std::optional<bool> square;
    std::optional<bool> vignette;
    QString effect;  // empty: as the settings say; "none", "random" or an effect name
    std::optional<unsigned> seed;
    int maxSize = 801;
    std::optional<int> quality;  // unset: as the settings say (default 90)
    int jobs = 1;
    QString report;  // empty: none; "-": standard output
    bool quiet = false;
    bool verbose = false;
    bool help = false;
};

// `arguments` excludes the program name and the word "process". Returns nullopt with *error set on
// a usage error; a report file that is one of the pictures (by name or by device and inode) is one.
std::optional<ProcessOptions> parseProcessOptions(const QStringList& arguments, QString* error);
QString processHelpText();
