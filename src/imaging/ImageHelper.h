// ImageHelper: brings a picture upright and within a size limit.
//
// scaleAndRotateImage(P, L) draws P's stored pixels into a new picture whose longer side is at most
// L (scaled by bw ÷ W, not rounded until the canvas is opened: fractional sizes round to the nearest
// whole pixel and the picture is stretched to fill them), turned and mirrored as P's orientation
// says. The result has orientation Up. A JPEG is decoded at the smallest DCT scale that still covers
// the result.
//
// Thread: any; no state. Fails when P's pixels cannot be read or the result's memory cannot be had.
#pragma once

#include "platform/AffineTransform.h"
#include "platform/Image.h"
#include "platform/Status.h"

class ImageHelper {
public:
    static Result<Image> scaleAndRotateImage(const Image& picture, unsigned int maxResolution);
    // The size of scaleAndRotateImage's result, known from the picture's header alone.
    static QSize scaledSize(const Image& picture, unsigned int maxResolution);

    // The orientation transform for a W × H pixel image and whether it swaps width and height.
    static AffineTransform orientationTransform(ImageOrientation orientation, float W, float H, bool* swap);
};
