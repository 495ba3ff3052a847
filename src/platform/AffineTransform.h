// AffineTransform: a 2-D affine transform with the conventions of the drawing code — points are row
// vectors, [x' y' 1] = [x y 1] · [a b 0; c d 0; tx ty 1]. The "then" operations (translated, scaled,
// rotated) put the new step *before* the existing transform, so that a chain
// makeTranslation(...).rotated(...) rotates a point first, then translates it.
//
// Thread: a plain value.
#pragma once

#include <QPointF>
#include <cmath>

struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform makeTranslation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform makeScale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform makeRotation(double angle) {
        const double cs = std::cos(angle), sn = std::sin(angle);
        return {cs, sn, -sn, cs, 0, 0};
    }

    // first · second: apply `first`, then `second`.
    friend AffineTransform operator*(const AffineTransform& p, const AffineTransform& q) {
        return {p.a * q.a + p.b * q.c, p.a * q.b + p.b * q.d,          p.c * q.a + p.d * q.c,
                p.c * q.b + p.d * q.d, p.tx * q.a + p.ty * q.c + q.tx, p.tx * q.b + p.ty * q.d + q.ty};
    }

    AffineTransform translated(double x, double y) const { return makeTranslation(x, y) * *this; }
    AffineTransform scaled(double sx, double sy) const { return makeScale(sx, sy) * *this; }
    AffineTransform rotated(double angle) const { return makeRotation(angle) * *this; }

    QPointF map(QPointF p) const { return {p.x() * a + p.y() * c + tx, p.x() * b + p.y() * d + ty}; }
};
