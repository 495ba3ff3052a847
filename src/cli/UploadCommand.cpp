/*
 * Implements the upload command. parseUploadOptions checks the arguments, and runUploadCommand
 * loads the settings, lays --url over them for this run, reads the picture and hands it to a
 * PhotoShareUploader. The Outcome delegate records the uploader's single success or failure and
 * quits its event loop. runUploadCommand runs that loop only when no result has arrived yet. A
 * JSON report and a summary line follow; the exit status is 0 when accepted, 1 otherwise and 2 on
 * a usage error.
 */
#include "cli/UploadCommand.h"

#include "cli/CommandSupport.h"

#include "photoshare/PSAuthentication.h"
#include "photoshare/PhotoShareUploader.h"
#include "platform/Image.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTextStream>
#include <QUrl>

namespace {

// The product's photo-share application.
constexpr char kApplicationID[] = "marvik-plumeo";
constexpr char kApplicationKey[] = "k2vq8r0xwzt5ndm4a";

// Waits for the uploader's one outcome.
class Outcome : public UploaderDelegate {
public:
    // `done` records that a callback has already come, so the loop is not started after an upload
    // that finished inside upload(); quit() before exec() would not end a later exec().
    bool done = false;
    bool ok = false;
    int status = 0;
    QString error;
    QEventLoop loop;

    // A failure keeps the status code and reason it carries, and ok stays false.
    void onFailure(const UploadError& e) override {
        done = true;
        status = e.statusCode;
        error = e.reason;
        loop.quit();
    }
    void onSuccess(const QByteArray&, int32_t statusCode) override {
        done = true;
        ok = true;
        status = statusCode;
        loop.quit();
    }
};

// Text that can stand in an XML document as it is: no control characters (tabs and line breaks
// included: a title is one line), no unpaired surrogates, no noncharacters.
bool isPlainText(const QString& text) {
    // Walks UTF-16 units: a valid surrogate pair is checked as one code point and skipped as a
    // unit, so U+1FFFF sent as a pair is refused as a noncharacter; a lone high or low surrogate
    // is refused on its own.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Tab, line feed and carriage return fall under Other_Control, which keeps a title to one
        // line.
        if (c.category() == QChar::Other_Control || c.isNonCharacter()) return false;
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            if (QChar::isNonCharacter(QChar::surrogateToUcs4(c, text[i + 1]))) return false;
            ++i;
        } else if (c.isSurrogate()) {
            return false;
        }
    }
    return true;
}

bool writeReport(const QString& target, const QJsonObject& report) {
    const QByteArray json = QJsonDocument(report).toJson(QJsonDocument::Compact) + '\n';
    if (target == QLatin1String("-")) {
        QTextStream(stdout) << json;
        return true;
    }
    QFile file(target);
    // A file counts as written only if the whole JSON line went out; the standard-output branch
    // above always reports success.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(json) == json.size();
}

}  // namespace

QString uploadHelpText() {
    return QStringLiteral(
               "Usage: plumeo-cli upload [options] FILE\n"
               "\n"
               "Uploads one picture to the photo-share service as the app does: upright, within 480 pixels,\n"
               "as a JPEG in an Atom entry signed with this installation's WSSE credentials.\n"
               "\n"
               "Options:\n"
               "  --url BASE        the service's API address (default: the setting photoshare_api_base,\n"
               "                    else %1)\n"
               "  --title TEXT      the picture's title (default \"by Plumeo\")\n"
               "  --timeout S       give up after S seconds (default 60)\n"
               "  --report FILE|-   write a JSON report {ok, status, error, bytes, ms} to FILE or stdout\n"
               "  --verbose         show the log lines\n"
               "  --help            this text\n"
               "\n"
               "Exit status: 0 accepted, 1 not accepted or not sent, 2 usage error.\n")
        .arg(QLatin1String(PSAuthentication::kDefaultAPIBase));
}

std::optional<UploadOptions> parseUploadOptions(const QStringList& arguments, QString* error) {
    UploadOptions o;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Takes the next argument as the option's value and moves i past it; at the end of the
        // list it sets the error, and the caller returns nullopt.
        auto value = [&](QString* out) {
            if (i + 1 >= arguments.size()) {
                *error = QStringLiteral("%1 needs a value").arg(a);
                return false;
            }
            *out = arguments[++i];
            return true;
        };
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.help = true;
        } else if (a == QLatin1String("--verbose")) {
            o.verbose = true;
        } else if (a == QLatin1String("--url")) {
            if (!value(&o.url)) return std::nullopt;
            const QUrl url(o.url, QUrl::StrictMode);
            if (!url.isValid() || url.host().isEmpty() ||
                (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
                *error = QStringLiteral("--url wants an http:// address, not '%1'").arg(o.url);
                return std::nullopt;
            }
        } else if (a == QLatin1String("--title")) {
            if (!value(&o.title)) return std::nullopt;
            if (!isPlainText(o.title)) {
                *error = QStringLiteral("--title may not contain control characters");
                return std::nullopt;
            }
        } else if (a == QLatin1String("--timeout")) {
            QString text;
            if (!value(&text)) return std::nullopt;
            bool ok = false;
            o.timeout = text.toDouble(&ok);
            // `!(timeout > 0)` also refuses NaN, because any comparison with NaN is false; zero
            // and negatives are refused, while 3600 itself is accepted.
            if (!ok || !(o.timeout > 0) || o.timeout > 3600) {
                *error = QStringLiteral("--timeout wants seconds between 0 and 3600, not '%1'").arg(text);
                return std::nullopt;
            }
        } else if (a == QLatin1String("--report")) {
            if (!value(&o.report)) return std::nullopt;
        } else if (a.startsWith(u'-') && a != QLatin1String("-")) {
            *error = QStringLiteral("unknown option '%1'").arg(a);
            return std::nullopt;
        } else if (o.file.isEmpty()) {
            o.file = a;
        } else {
            *error = QStringLiteral("one picture at a time");
            return std::nullopt;
        }
    }
    // --help needs no picture, so `upload --help` passes this check.
    if (!o.help && o.file.isEmpty()) {
        *error = QStringLiteral("which picture?");
        return std::nullopt;
    }
    // A report at the picture's path would be truncated on writing; "-" is exempt, since it means
    // standard output.
    if (!o.report.isEmpty() && o.report != QLatin1String("-") && !o.file.isEmpty() &&
        sameFile(o.report, o.file)) {
        *error = QStringLiteral("--report %1 is the picture %2").arg(o.report, o.file);
        return std::nullopt;
    }
    return o;
}

int runUploadCommand(const QStringList& arguments) {
    QString error;
    const std::optional<UploadOptions> parsed = parseUploadOptions(arguments, &error);
    if (!parsed) {
        printError(QStringLiteral("upload: %1\nTry 'plumeo-cli upload --help'.").arg(error));
        return 2;
    }
    const UploadOptions& o = *parsed;
    if (o.help) {
        QTextStream(stdout) << uploadHelpText();
        return 0;
    }
    if (!o.verbose) QLoggingCategory::setFilterRules(QStringLiteral("plumeo.info=false"));
    // The service address may come from the app's settings; --url overrides it for this run.
    UserDefaults::setStandard(loadRunDefaults({}));
    if (!o.url.isEmpty())
        UserDefaults::standard().setVolatileObject(o.url, QString(SettingsKeys::kPhotoShareApiBase));

    QElapsedTimer clock;
    clock.start();
    Outcome outcome;
    qint64 bytes = 0;
    const Result<Image> image = Image::fromFile(o.file);
    if (!image) {
        // A picture that cannot be read is recorded like a failed upload, with status -1, so the
        // report and exit status follow the same path.
        outcome.done = true;
        outcome.status = -1;
        outcome.error = QStringLiteral("%1: %2").arg(o.file, image.error());
    } else {
        PhotoShareUploader uploader(QString::fromLatin1(kApplicationID),
                                    QString::fromLatin1(kApplicationKey));
        uploader.setDelegate(&outcome);
        uploader.setTitle(o.title);
        uploader.setTimeoutInterval(o.timeout);
        uploader.upload(*image);
        if (!outcome.done) outcome.loop.exec();
        // When uploader() returns null, bytes stays 0 in the report.
        if (uploader.uploader()) bytes = uploader.uploader()->jpegSize();
    }

    QJsonObject report{
        {QStringLiteral("ok"), outcome.ok},
        {QStringLiteral("status"), outcome.status},
        {QStringLiteral("error"), outcome.ok ? QJsonValue(QJsonValue::Null) : QJsonValue(outcome.error)},
        {QStringLiteral("bytes"), bytes},
        {QStringLiteral("ms"), clock.elapsed()}};
    // A report that cannot be written is only printed; the exit status still follows the upload.
    if (!o.report.isEmpty() && !writeReport(o.report, report))
        printError(QStringLiteral("cannot write %1").arg(o.report));
    if (!outcome.ok) {
        printError(QStringLiteral("upload: not accepted: %1").arg(outcome.error));
        return 1;
    }
    // The summary line is left out when the report goes to standard output, so that stream holds
    // only the JSON.
    if (o.report != QLatin1String("-"))
        QTextStream(stdout) << "uploaded " << o.file << " (" << bytes << " bytes of JPEG, HTTP "
                            << outcome.status << ")\n";
    return 0;
}
