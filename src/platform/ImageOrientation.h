// ImageOrientation: how a stored pixel image must be turned to stand upright, with the values the
// scaling code works with, and the mapping from the EXIF Orientation tag.
#pragma once

enum class ImageOrientation : int {
    Up = 0,
    Down = 1,
    Left = 2,
    Right = 3,
    UpMirrored = 4,
    DownMirrored = 5,
    LeftMirrored = 6,
    RightMirrored = 7,
};

// EXIF Orientation 1..8 to ours; any other value (0, 9, 65535, absent) reads as Up.
constexpr ImageOrientation orientationFromExif(int exif) {
    switch (exif) {
        case 2:
            return ImageOrientation::UpMirrored;
        case 3:
            return ImageOrientation::Down;
        case 4:
            return ImageOrientation::DownMirrored;
        case 5:
            return ImageOrientation::LeftMirrored;
        case 6:
            return ImageOrientation::Right;
        case 7:
            return ImageOrientation::RightMirrored;
        case 8:
            return ImageOrientation::Left;
        default:
            return ImageOrientation::Up;
    }
}
