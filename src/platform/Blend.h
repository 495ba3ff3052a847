// Blend: draws one RGBA8888 premultiplied picture over another, pixel for pixel, in the Normal,
// Multiply, Screen or Overlay blend mode with a global alpha (the separable blend formulas, composed
// source-over). Opaque pixels take an integer path; others the general premultiplied formula.
//
// Thread: any; works only on the pictures it is given.
#pragma once

#include "platform/Bitmap.h"

#include <QPoint>

enum class BlendMode { Normal = 0, Multiply = 1, Screen = 2, Overlay = 3 };

namespace Blend {

// Draws `src` with its top-left pixel at `at` in `dst`, clipped to `dst`; alpha is clamped to 0..1.
void composite(const Bitmap& dst, const Bitmap& src, QPoint at, BlendMode mode, float alpha);

}  // namespace Blend
