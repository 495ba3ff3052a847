// Writes the three vignette masks into a folder (default: resources/masks):
//   shadowmaskrect.png 320x320 (square mode), shadowmask2h.png 480x320 (landscape),
//   shadowmask2.png 320x480 (portrait and square pictures).
// Each is greyscale: white over the middle, falling off smoothly to 30 % grey in the corners, so
// multiplying it onto a picture leaves the centre alone and darkens the edges.
#include <QDir>
#include <QImage>
#include <QTextStream>
#include <algorithm>
#include <cmath>

namespace {

double smoothstep(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

QImage mask(int width, int height) {
    QImage image(width, height, QImage::Format_Grayscale8);
    constexpr double kCorner = 77.0;  // 30 % of white
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // Distance from the centre in units of the half sides; 1 at the middle of each corner.
            const double dx = (x + 0.5 - width / 2.0) / (width / 2.0);
            const double dy = (y + 0.5 - height / 2.0) / (height / 2.0);
            const double r = std::sqrt(dx * dx + dy * dy) / std::sqrt(2.0);
            const double v = 255.0 - (255.0 - kCorner) * smoothstep(0.4, 1.0, r);
            row[x] = uchar(std::lround(v));
        }
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources/masks");
    QDir().mkpath(folder);
    struct Item {
        const char* name;
        int w, h;
    };
    const Item items[] = {
        {"shadowmaskrect", 320, 320}, {"shadowmask2h", 480, 320}, {"shadowmask2", 320, 480}};
    for (const Item& item : items) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(item.name) + QStringLiteral(".png"));
        if (!mask(item.w, item.h).save(path, "PNG")) {
            QTextStream(stderr) << "make_masks: cannot write " << path << '\n';
            return 1;
        }
    }
    return 0;
}
