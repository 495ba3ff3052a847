// ImageScaler: resizing pixels — shrinking by area averaging (each output pixel is the mean of the
// source area it covers), enlarging by linear interpolation, each axis on its own — and turning them
// by quarter turns and mirrors, exactly. RowShrinker does the same shrinking for a
// picture that arrives one row at a time, so a decoder never has to hold the whole of it.
//
// Nothing here starts a thread: each call works on the calling thread. A RowShrinker may be handed from
// one thread to another (JpegCodec feeds one from a helper thread while it decodes, then reads the
// result on the decoding thread once the helper has been joined).
//
// Thread: any; no shared state. A RowShrinker is used by one thread at a time; whoever hands it on
// orders the hand-off (a join, a lock).
#pragma once

#include "platform/Bitmap.h"

#include <cstdint>
#include <memory>

namespace ImageScaler {

// Shrinks a srcWidth × srcHeight picture to width × height (neither larger than the source's; equal
// keeps that axis as it is) from its rows, given top to bottom. The result is that of resize() on
// the whole picture, bit for bit. Besides the result it holds two rows of sums at the source width.
class RowShrinker {
public:
    RowShrinker(int srcWidth, int srcHeight, int width, int height);
    ~RowShrinker();
    RowShrinker(const RowShrinker&) = delete;
    RowShrinker& operator=(const RowShrinker&) = delete;

    // False when a size is not positive, the result would be larger than the source, or the
    // memory cannot be had.
    bool isValid() const;
    // The next source row: srcWidth pixels. Exactly srcHeight calls.
    void addRow(const uint8_t* row);
    // The finished picture, once every row has been added.
    Bitmap result() const;

private:
    struct State;
    std::unique_ptr<State> d_;
};

// `src` resized to width × height (`src` itself when that is its size). Null when memory cannot be
// had.
Bitmap resize(const Bitmap& src, int width, int height);

// `src` mirrored left to right and/or top to bottom (`src` itself when neither).
Bitmap mirrored(const Bitmap& src, bool horizontally, bool vertically);

// `src` turned a quarter, clockwise or anticlockwise as seen on screen (rows top to bottom).
Bitmap quarterTurned(const Bitmap& src, bool clockwise);

}  // namespace ImageScaler
