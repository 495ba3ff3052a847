// TransformedDraw: draws a picture through any affine transform, smoothly interpolated, with a
// blend mode and an alpha. Turns by quarter turns and scaling onto whole pixels never come here
// (BitmapContext does those itself, exactly); this is for the rest, such as a picture placed half a
// pixel off.
//
// The drawing is Qt's raster painter, kept in a small module of its own (plumeo-qtpaint) that is
// loaded the first time it is needed. So a program that never draws such a picture never loads Qt's
// GUI libraries and what they pull in (about 7 ms and 7 MiB at start-up). The module is looked for
// where it is installed beside the program (lib/.../plumeo), then in the build tree.
//
// Thread: any; the module is loaded once per process.
#pragma once

#include "platform/AffineTransform.h"
#include "platform/Bitmap.h"
#include "platform/Blend.h"
#include "platform/Status.h"

namespace TransformedDraw {

// Draws `src` over `dst`, source pixel (x, y) landing at toDevice.map(x, y). Fails only when the
// module cannot be loaded.
Status draw(const Bitmap& dst, const Bitmap& src, const AffineTransform& toDevice, BlendMode mode,
            float alpha);

}  // namespace TransformedDraw
