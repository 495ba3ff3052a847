/*
 * Wraps the caller's packed RGBA8888 premultiplied buffers in QImages, with a stride of four bytes
 * per pixel, and paints the source onto the destination with the request's blend mode, opacity and
 * affine transform. Blend values 1, 2 and 3 give multiply, screen and overlay; any other value
 * gives plain source-over.
 */
#include "platform/qtpaint/QtPaintModule.h"

#include <QImage>
#include <QPainter>
#include <QTransform>

namespace {

QPainter::CompositionMode compositionMode(int blendMode) {
    switch (blendMode) {
        case 1:
            return QPainter::CompositionMode_Multiply;
        case 2:
            return QPainter::CompositionMode_Screen;
        case 3:
            return QPainter::CompositionMode_Overlay;
        default:
            return QPainter::CompositionMode_SourceOver;
    }
}

}  // namespace

extern "C" Q_DECL_EXPORT int plumeo_qtpaint_draw(const PlumeoQtPaintRequest* r) {
    QImage target(r->dst, r->dstWidth, r->dstHeight, qsizetype(r->dstWidth) * 4,
                  QImage::Format_RGBA8888_Premultiplied);
    const QImage source(r->src, r->srcWidth, r->srcHeight, qsizetype(r->srcWidth) * 4,
                        QImage::Format_RGBA8888_Premultiplied);
    const double* m = r->transform;
    QPainter painter(&target);
    painter.setCompositionMode(compositionMode(r->blendMode));
    painter.setOpacity(r->opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // QTransform's argument order (m11, m12, m21, m22, dx, dy) matches the request's a, b, c, d,
    // tx, ty, so {1,0,0,1,0,0} draws the source unmoved at the destination's top-left.
    painter.setTransform(QTransform(m[0], m[1], m[2], m[3], m[4], m[5]));
    painter.drawImage(QPointF(0, 0), source);
    return 0;
}
