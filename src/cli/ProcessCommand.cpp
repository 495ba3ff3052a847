/*
 * Runs the process command. It parses the options, loads the settings and lays the command-line
 * choices over them as volatile values, then makes those the standard defaults. It opens the
 * optional report and feeds one item per file to a BatchProcessor. Each outcome goes to standard
 * error if it failed, to standard output as "input -> output" unless quiet or the report uses
 * standard output, and as one compact JSON line to the report. The progress bar is cleared before
 * any of these lines, so text and bar never share a line.
 */
#include "cli/ProcessCommand.h"

#include "cli/BatchProcessor.h"
#include "cli/CliOptions.h"
#include "cli/CommandSupport.h"
#include "cli/ProgressBar.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTextStream>
#include <cstdio>
#include <ctime>

namespace {

QJsonObject reportObject(const BatchProcessor::Outcome& o) {
    QJsonObject json;
    json[QStringLiteral("input")] = o.input;
    // A failed picture reports a null output plus an error, so a reader can tell the two cases
    // apart without checking "ok".
    json[QStringLiteral("output")] = o.ok ? QJsonValue(o.output) : QJsonValue(QJsonValue::Null);
    json[QStringLiteral("ok")] = o.ok;
    if (!o.ok) json[QStringLiteral("error")] = o.error;
    json[QStringLiteral("width")] = o.width;
    json[QStringLiteral("height")] = o.height;
    json[QStringLiteral("effect")] = o.run.effect;
    json[QStringLiteral("seed")] = qint64(o.run.seed);
    json[QStringLiteral("screen")] = o.run.screen;
    json[QStringLiteral("vignette")] =
        o.run.vignette.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(o.run.vignette);
    json[QStringLiteral("vignetteAlpha")] = double(o.run.vignetteAlpha);
    QJsonArray matrix;
    for (float v : o.run.matrix) matrix.append(double(v));
    json[QStringLiteral("matrix")] = matrix;
    json[QStringLiteral("ms")] = o.ms;
    return json;
}

// Applies the command line's choices as volatile user defaults: the pipeline reads them exactly as
// it reads the user's own settings.
void applyOverrides(const ProcessOptions& o, UserDefaults& defaults) {
    // Only options the user gave are set; for the rest the pipeline sees the settings file's
    // values.
    if (o.square) defaults.setVolatileObject(*o.square, QString(SettingsKeys::kRectMode));
    if (o.vignette) defaults.setVolatileObject(*o.vignette, QString(SettingsKeys::kVignetting));
    if (o.quality) defaults.setVolatileObject(qint64(*o.quality), QString(SettingsKeys::kJpegQuality));
    // "random" turns every catalogue effect on; an effect's name turns that one on and all others
    // off; any value matching no name turns them all off.
    if (!o.effect.isEmpty()) {
        for (const auto& e : PlumeoImageProcessor::catalogue()) {
            const bool on = o.effect == QLatin1String("random") || o.effect == QLatin1String(e.name);
            defaults.setVolatileObject(on, QString::fromLatin1(e.key));
        }
    }
}

}  // namespace

int runProcessCommand(const QStringList& arguments) {
    QString error;
    const std::optional<ProcessOptions> parsed = parseProcessOptions(arguments, &error);
    if (!parsed) {
        printError(QStringLiteral("process: %1\nTry 'plumeo-cli process --help'.").arg(error));
        return 2;
    }
    const ProcessOptions& o = *parsed;
    if (o.help) {
        QTextStream(stdout) << processHelpText();
        return 0;
    }
    if (!o.verbose) QLoggingCategory::setFilterRules(QStringLiteral("plumeo.info=false"));

    auto defaults = loadRunDefaults(o.defaults);
    applyOverrides(o, *defaults);
    // Quality is read after the overrides, so --quality wins; when the value cannot be used, the
    // error is printed and the run goes on with 90.
    const Result<qint64> qualitySetting =
        defaults->integerForKey(QString(SettingsKeys::kJpegQuality), 1, 100, 90);
    if (!qualitySetting) printError(qualitySetting.error());
    const qint64 quality = qualitySetting.valueOr(90);
    // The settings are handed over only after quality is read, because `defaults` is empty once
    // moved.
    UserDefaults::setStandard(std::move(defaults));

    std::unique_ptr<QFile> reportFile;
    if (!o.report.isEmpty()) {
        reportFile = std::make_unique<QFile>();
        // "-" wraps standard output in the QFile, so the report code below writes to either target
        // the same way.
        const bool opened = o.report == QLatin1String("-")
                                ? reportFile->open(stdout, QIODevice::WriteOnly)
                                : (reportFile->setFileName(o.report),
                                   reportFile->open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (!opened) {
            printError(QStringLiteral("%1: %2").arg(o.report, reportFile->errorString()));
            return 2;
        }
    }

    std::vector<BatchProcessor::Item> items;
    // Without --seed each file gets the start time plus its index, so three files started at time
    // t get t, t+1 and t+2; with --seed every file shares the one seed.
    const unsigned now = unsigned(std::time(nullptr));
    for (qsizetype i = 0; i < o.files.size(); ++i)
        items.push_back({o.files[i], o.seed ? *o.seed : now + unsigned(i)});

    BatchProcessor::Settings settings;
    settings.jobs = o.jobs;
    settings.maxSize = o.maxSize;
    settings.quality = int(quality);
    BatchProcessor batch(o.album.isEmpty() ? PhotoAlbum::defaultFolder() : o.album, settings);

    ProgressBar bar(stderr, int(items.size()));
    const bool showBar = !o.quiet && bar.enabled();
    // With the report on standard output, the "input -> output" lines are left out so that stream
    // holds only JSON lines.
    const bool listSaved = !o.quiet && o.report != QLatin1String("-");
    int done = 0;
    // `done` is captured by reference and raised in onOutcome, so the bar shows how many pictures
    // have finished.
    if (showBar) batch.onProgress = [&](double fraction) { bar.update(fraction, done); };
    batch.onOutcome = [&](const BatchProcessor::Outcome& outcome) {
        ++done;
        if (showBar) bar.clear();
        if (!outcome.ok)
            printError(QStringLiteral("%1: %2").arg(outcome.input, outcome.error));
        else if (listSaved)
            QTextStream(stdout) << outcome.input << " -> " << outcome.output << Qt::endl;
        if (reportFile) {
            // Each line is flushed as soon as it is written, so the report can be read while the
            // run goes on.
            reportFile->write(QJsonDocument(reportObject(outcome)).toJson(QJsonDocument::Compact) + '\n');
            reportFile->flush();
        }
    };
    const int failures = batch.run(items);
    if (showBar) bar.clear();
    // A report that could not be written gives status 1, even when every picture was saved.
    if (reportFile && reportFile->error() != QFileDevice::NoError) {
        printError(QStringLiteral("%1: %2").arg(o.report, reportFile->errorString()));
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
