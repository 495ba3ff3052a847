// `plumeo-cli upload`: one picture to the photo-share service through PhotoShareUploader, as the app
// sends it (upright, within 480 pixels, titled "by Plumeo" unless told otherwise). Returns the exit
// status: 0 the service accepted the upload, 1 it did not (refused, or the transfer failed; the
// reason on standard error), 2 usage error. --report writes one JSON object:
// {"ok", "status", "error", "bytes", "ms"}.
//
// Thread: main, with a QCoreApplication; runs the event loop until the outcome.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

struct UploadOptions {
    QString file;
    QString url;  // API base; empty: the user default or the built-in one
    QString title = QStringLiteral("by Plumeo");
    double timeout = 60.0;  // seconds
    QString report;         // empty: none; "-": standard output
    bool verbose = false;
    bool help = false;
};

// `arguments` excludes the program name and the word "upload". nullopt with *error on a usage error.
std::optional<UploadOptions> parseUploadOptions(const QStringList& arguments, QString* error);
QString uploadHelpText();
int runUploadCommand(const QStringList& arguments);
