// The plumeo-qtpaint module's one entry point, as a plain C interface: the programs that load it and
// the module need agree on nothing more than this.
#pragma once

#include <stdint.h>

extern "C" {

struct PlumeoQtPaintRequest {
    uint8_t* dst;  // RGBA8888 premultiplied, rows packed
    int dstWidth, dstHeight;
    const uint8_t* src;  // the same format
    int srcWidth, srcHeight;
    double transform[6];  // a, b, c, d, tx, ty: (x, y) -> (a·x + c·y + tx, b·x + d·y + ty)
    int blendMode;        // BlendMode's value
    double opacity;       // 0 .. 1
};

// Draws the request's source over its destination, smoothly interpolated. Returns 0.
int plumeo_qtpaint_draw(const PlumeoQtPaintRequest* request);
#define PLUMEO_QTPAINT_SYMBOL "plumeo_qtpaint_draw"
}
