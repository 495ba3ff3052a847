// BatchProcessor: processes a list of pictures with up to `jobs` PlumeoImageProcessors at once and
// saves each result to the album. Every processor has its own Worker and its own random
// generator, so a picture comes out the same whatever the number of jobs. A processor starts its
// next picture as soon as it has delivered a result; the album encodes and writes on its own Worker.
// With more than one job the largest files are started first, so that the batch does not end with one
// core finishing a large picture while the other has nothing left to do.
//
// Thread: main. run() spins the main event loop until every picture has an outcome and every save
// has ended; the callbacks are called on the main thread.
#pragma once

#include "imaging/PlumeoImageProcessor.h"
#include "platform/PhotoAlbum.h"

#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class BatchProcessor {
public:
    struct Item {
        QString input;
        unsigned seed = 0;
    };
    struct Outcome {
        QString input;
        bool ok = false;
        QString output;  // when ok
        QString error;   // when not ok
        int width = 0;
        int height = 0;
        PlumeoImageProcessor::RunInfo run;
        bool processed = false;  // run is meaningful
        qint64 ms = 0;
    };
    struct Settings {
        int jobs = 1;
        int maxSize = 801;
        int quality = 90;
    };

    // Saves into the album folder `albumFolder`.
    BatchProcessor(const QString& albumFolder, Settings settings);
    ~BatchProcessor();

    // Called once per picture, in the order pictures finish.
    std::function<void(const Outcome&)> onOutcome;
    // Fraction of the whole batch done, 0..1, after every step.
    std::function<void(double)> onProgress;

    // Returns the number of pictures that failed.
    int run(const std::vector<Item>& items);

private:
    struct Slot;
    void startNext(Slot& slot);
    void finish(const Outcome& outcome);
    void reportProgress();

    PhotoAlbum album_;
    Settings settings_;
    std::vector<std::unique_ptr<Slot>> slots_;
    const std::vector<Item>* items_ = nullptr;
    std::vector<size_t> order_;  // indices into *items_, in the order they are started
    size_t next_ = 0;            // into order_
    size_t finished_ = 0;
    int saving_ = 0;
    int failures_ = 0;
};
