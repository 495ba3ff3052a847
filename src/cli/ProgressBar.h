// ProgressBar: one self-redrawing line on a terminal, "[#######-------]  45%  9/20".
// Draws only when the stream is a terminal; finish() clears the line.
//
// Thread: main.
#pragma once

#include <QElapsedTimer>
#include <cstdio>

class ProgressBar {
public:
    explicit ProgressBar(FILE* stream, int total);
    bool enabled() const { return enabled_; }
    void update(double fraction, int done);
    // Clears the bar so that an ordinary line can be printed; the next update draws it again.
    void clear();

private:
    FILE* stream_;
    int total_;
    bool enabled_;
    bool drawn_ = false;
    int lastPermille_ = -1;
};
