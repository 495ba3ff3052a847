/*
 * Processes a batch of pictures. run() makes one Slot per job, each holding a PlumeoImageProcessor
 * with its own completion handler, and starts each slot on the next picture in order_. It then
 * turns the main event loop, restarting idle slots, until finished_ reaches the number of items.
 * startNext loads pictures and finishes at once any that fail to load. A failed processing is
 * finished in the slot's handler; a good result goes to the album, whose save callback finishes
 * it. finish counts outcomes and failures, then reports progress.
 */
#include "cli/BatchProcessor.h"

#include "platform/Concurrency.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <numeric>

// One job: index is the item it works on, clock runs from that item's load, and busy is set
// between process() and its completion handler.
struct BatchProcessor::Slot : ImageProcessorDelegate {
    BatchProcessor* batch = nullptr;
    PlumeoImageProcessor processor;
    size_t index = 0;
    QElapsedTimer clock;
    bool busy = false;

    void progressImageProcessor(ImageProcessorBase*) override { batch->reportProgress(); }
};

BatchProcessor::BatchProcessor(const QString& albumFolder, Settings settings)
    : album_(albumFolder), settings_(settings) {
    album_.removeStaleTemporaryFiles();  // what a killed run of ours left behind
}

BatchProcessor::~BatchProcessor() = default;

int BatchProcessor::run(const std::vector<Item>& items) {
    items_ = &items;
    next_ = finished_ = 0;
    failures_ = 0;
    slots_.clear();
    // The job count is settings_.jobs (at least 1), capped by the number of items. For example, 3
    // items with jobs 8 make 3 slots. An empty list makes no slots, the loop below never runs, and
    // run() returns 0.
    const size_t jobs = std::min(items.size(), size_t(std::max(1, settings_.jobs)));
    order_.resize(items.size());
    std::iota(order_.begin(), order_.end(), size_t(0));
    if (jobs > 1) {
        std::vector<qint64> sizes(items.size());
        for (size_t i = 0; i < items.size(); ++i) sizes[i] = QFileInfo(items[i].input).size();
        // Largest files come first. stable_sort keeps list order among equal sizes, and a file
        // QFileInfo cannot size counts as 0 and goes last.
        std::stable_sort(order_.begin(), order_.end(),
                         [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });
    }
    // With a job on every core, a picture's helper threads would only take turns with the other jobs.
    Concurrency::setHelpersAllowed(int(jobs) < QThread::idealThreadCount());
    for (size_t i = 0; i < jobs; ++i) {
        auto slot = std::make_unique<Slot>();
        slot->batch = this;
        // Progress is handed to the main thread only when someone shows it.
        slot->processor.setDelegate(onProgress ? slot.get() : nullptr);
        Slot* s = slot.get();
        slot->processor.setCompleteSelector([this, s](const Result<Image>& result) {
            Outcome outcome;
            outcome.input = (*items_)[s->index].input;
            outcome.run = s->processor.lastRun();
            outcome.processed = true;
            const qint64 started = s->clock.elapsed();
            if (!result) {
                outcome.error = result.error();
                outcome.ms = started;
                finish(outcome);
            } else {
                outcome.width = result->width();
                outcome.height = result->height();
                PhotoAlbum::Metadata meta;
                meta.quality = settings_.quality;
                meta.description = outcome.run.albumDescription();
                // The clock is copied because startNext overwrites s->clock as soon as this slot
                // takes its next picture, which may happen before the save ends.
                QElapsedTimer clock = s->clock;
                // While the save is in flight, reportProgress counts this picture as 0.95 done.
                ++saving_;
                album_.save(*result, meta, [this, outcome, clock](const Result<QString>& saved) mutable {
                    --saving_;
                    outcome.ok = saved.isOk();
                    outcome.output = saved.valueOr(QString());
                    outcome.error = saved.error();
                    outcome.ms = clock.elapsed();
                    finish(outcome);
                });
            }
            // The result shares its pixels with the save in flight, so this processor can go on at once,
            // as soon as this handler has returned: run() starts its next picture.
            s->processor.freeData();
            // Clearing busy lets the loop in run() hand this slot its next picture after
            // processEvents returns.
            s->busy = false;
        });
        slots_.push_back(std::move(slot));
    }
    for (auto& slot : slots_) startNext(*slot);

    QEventLoop loop;
    while (finished_ < items.size()) {
        // Sleeps until an event arrives, such as a completion handler or a save callback. Each
        // pass then restarts every idle slot.
        loop.processEvents(QEventLoop::WaitForMoreEvents);
        for (auto& slot : slots_)
            if (!slot->busy) startNext(*slot);
    }
    // Every outcome is in, so every save has ended.
    slots_.clear();
    items_ = nullptr;
    return failures_;
}

void BatchProcessor::startNext(Slot& slot) {
    // Pictures that fail to load are finished here with their error and skipped, so one call
    // starts at most one picture. Once order_ is used up, the slot stays idle.
    while (next_ < order_.size()) {
        const size_t index = order_[next_++];
        const Item& item = (*items_)[index];
        QElapsedTimer clock;
        // The clock starts before loading, so an outcome's ms includes the load time.
        clock.start();
        const Result<Image> picture = Image::fromFile(item.input);
        if (!picture) {
            Outcome outcome;
            outcome.input = item.input;
            outcome.error = picture.error();
            outcome.ms = clock.elapsed();
            finish(outcome);
            continue;
        }
        slot.index = index;
        slot.clock = clock;
        slot.busy = true;
        slot.processor.setSeed(item.seed);
        slot.processor.process(*picture, settings_.maxSize);
        return;
    }
}

void BatchProcessor::finish(const Outcome& outcome) {
    ++finished_;
    if (!outcome.ok) ++failures_;
    if (onOutcome) onOutcome(outcome);
    reportProgress();
}

void BatchProcessor::reportProgress() {
    // Returns when no one shows progress, outside a run, or for an empty list, which also avoids
    // dividing by zero.
    if (!onProgress || !items_ || items_->empty()) return;
    // For example, with 4 items, 1 finished, 1 saving and one busy slot at 0.5: (1 + 0.95 + 0.5) /
    // 4 = 0.6125. std::min keeps the result at most 1.
    double done = double(finished_) + 0.95 * saving_;
    for (const auto& slot : slots_)
        if (slot->busy) done += slot->processor.progress();
    onProgress(std::min(1.0, done / double(items_->size())));
}
