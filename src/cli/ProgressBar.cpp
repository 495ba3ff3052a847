/*
 * Draws the progress line after a carriage return so each update overwrites the last, and erases
 * it with the terminal's clear-to-end-of-line sequence.
 */
#include "cli/ProgressBar.h"

#include <unistd.h>
#include <algorithm>
#include <string>

ProgressBar::ProgressBar(FILE* stream, int total)
    : stream_(stream), total_(total), enabled_(::isatty(::fileno(stream)) != 0) {}

void ProgressBar::update(double fraction, int done) {
    if (!enabled_) return;
    const int permille = int(std::clamp(fraction, 0.0, 1.0) * 1000);
    // It redraws only when the permille changes: fractions 0.4501 and 0.4509 both give 450 and
    // draw once.
    if (permille == lastPermille_ && drawn_) return;
    lastPermille_ = permille;
    constexpr int kWidth = 30;
    const int filled = permille * kWidth / 1000;
    std::string bar(size_t(filled), '#');
    bar.append(size_t(kWidth - filled), '-');
    std::fprintf(stream_, "\r[%s] %3d%%  %d/%d", bar.c_str(), permille / 10, done, total_);
    std::fflush(stream_);
    drawn_ = true;
}

void ProgressBar::clear() {
    if (!enabled_ || !drawn_) return;
    std::fprintf(stream_, "\r\033[K");
    std::fflush(stream_);
    drawn_ = false;
}
