// plumeo-cli: Plumeo without a window — batch processing (and, as they come, uploads and settings).
#include "cli/DefaultsCommand.h"
#include "cli/ProcessCommand.h"
#include "cli/UploadCommand.h"

#include <malloc.h>
#include <QCoreApplication>
#include <QTextStream>

namespace {
const char* kUsage =
    "Usage: plumeo-cli COMMAND [options]\n"
    "\n"
    "Commands:\n"
    "  process [options] FILE...   give pictures the Plumeo look and save them to the album\n"
    "  upload [options] FILE       send a picture to the photo-share service\n"
    "  defaults read|write|delete  show or change the settings\n"
    "\n"
    "'plumeo-cli COMMAND --help' describes a command's options.\n";
}  // namespace

int main(int argc, char** argv) {
    // A picture's buffers are a few MiB each and come and go at every step and every picture. Keep
    // them in the heap, so that their pages are reused instead of mapped afresh (and faulted in and
    // zeroed by the kernel) each time.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Plumeo"));
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        QTextStream(stderr) << kUsage;
        return 2;
    }
    const QString command = args.takeFirst();
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        QTextStream(stdout) << kUsage;
        return 0;
    }
    if (command == QLatin1String("process")) return runProcessCommand(args);
    if (command == QLatin1String("upload")) return runUploadCommand(args);
    if (command == QLatin1String("defaults")) return runDefaultsCommand(args);
    QTextStream(stderr) << "plumeo-cli: unknown command '" << command << "'\n" << kUsage;
    return 2;
}
