// PNG files of every colour type, bit depth and interlacing, written with libpng, with the samples
// chosen by the test. Also used by the fuzz smoke run for its seed pictures.
#pragma once

#include <png.h>

#include <QByteArray>
#include <csetjmp>
#include <functional>
#include <vector>

struct PngSpec {
    int width = 1;
    int height = 1;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<png_color> palette;      // PNG_COLOR_TYPE_PALETTE
    std::vector<png_byte> paletteAlpha;  // tRNS of a palette (may be shorter than the palette)
    bool hasTransparentColour = false;   // tRNS of a grey or RGB picture
    png_color_16 transparentColour{};    // its value (gray, or red/green/blue)
    // The samples of pixel (x, y), one per channel (a palette index for a palette), each in
    // 0 .. 2^bitDepth - 1.
    std::function<std::vector<int>(int x, int y)> samples;
};

inline int pngChannels(int colorType) {
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return 4;
        default:
            return 1;
    }
}

// The row as PNG stores it: samples below 8 bits packed from the high bit, 16 bits big-endian.
inline std::vector<png_byte> pngRow(const PngSpec& made, int y) {
    const int channels = pngChannels(made.colorType);
    std::vector<png_byte> row(size_t((made.width * channels * made.bitDepth + 7) / 8), 0);
    int bit = 0;
    for (int x = 0; x < made.width; ++x) {
        for (int v : made.samples(x, y)) {
            if (made.bitDepth == 16) {
                row[size_t(bit / 8)] = png_byte(v >> 8);
                row[size_t(bit / 8 + 1)] = png_byte(v);
            } else {
                row[size_t(bit / 8)] |= png_byte(v << (8 - made.bitDepth - bit % 8));
            }
            bit += made.bitDepth;
        }
    }
    return row;
}

// The PNG file; empty when libpng refuses the description.
inline QByteArray writePng(const PngSpec& made) {
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    std::vector<std::vector<png_byte>> rows;
    for (int y = 0; y < made.height; ++y) rows.push_back(pngRow(made, y));
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t length) {
            static_cast<QByteArray*>(png_get_io_ptr(p))
                ->append(reinterpret_cast<const char*>(data), qsizetype(length));
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(made.width), png_uint_32(made.height), made.bitDepth, made.colorType,
                 made.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!made.palette.empty()) png_set_PLTE(png, info, made.palette.data(), int(made.palette.size()));
    if (!made.paletteAlpha.empty())
        png_set_tRNS(png, info, made.paletteAlpha.data(), int(made.paletteAlpha.size()), nullptr);
    if (made.hasTransparentColour) png_set_tRNS(png, info, nullptr, 0, &made.transparentColour);
    png_write_info(png, info);
    const int passes = made.interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (auto& row : rows) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}
