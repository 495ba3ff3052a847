// ImageScaler: resizing RGBA8888 premultiplied pixels — shrinking by area averaging (each output pixel
// is the mean of the source area it covers), enlarging by linear interpolation, each axis on its
// own — and conversion of decoded pictures to that format. RowShrinker does the same shrinking for a
// picture that arrives one row at a time, so a decoder never has to hold the whole of it.
//
// These run on the calling thread only (Qt's own scaling and conversion hand large pictures to its
// thread pool), so a picture's work stays on its processor's thread.
//
// Thread: any; no shared state. A RowShrinker is used by one thread at a time.
#pragma once

#include <QImage>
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
    // The next source row: srcWidth pixels of RGBA8888 premultiplied. Exactly srcHeight calls.
    void addRow(const uint8_t* row);
    // The finished picture (RGBA8888 premultiplied), once every row has been added.
    QImage result() const;

private:
    struct State;
    std::unique_ptr<State> d_;
};

// `src` (RGBA8888 premultiplied) resized to width × height. Null when memory cannot be had.
QImage resize(const QImage& src, int width, int height);

// `image` as RGBA8888 premultiplied; the common decoder outputs are converted here, the rest by Qt.
QImage toRgbaPremultiplied(const QImage& image);

}  // namespace ImageScaler
