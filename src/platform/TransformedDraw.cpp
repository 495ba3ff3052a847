/*
 * Draws a picture through an affine transform by calling a function loaded at run time from a
 * separate module. module() loads it once per process under call_once, trying each candidate path
 * in order and keeping the last failure's reason. draw() packs both bitmaps' pixels and sizes, the
 * transform's six coefficients, the blend mode and a clamped alpha into one request, and passes it
 * to that function.
 */
#include "platform/TransformedDraw.h"

#include "platform/qtpaint/QtPaintModule.h"

#include <dlfcn.h>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <mutex>

namespace TransformedDraw {
namespace {

using DrawFunction = int (*)(const PlumeoQtPaintRequest*);

// The draw pointer stays null when no candidate loads; error then says why.
struct Module {
    DrawFunction draw = nullptr;
    QString error;
};

// Where the module may be: installed beside the program, then where this build made it.
QStringList candidates() {
    QStringList paths;
    // An empty canonical path drops the installed location, leaving only the build path.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!program.isEmpty())
        paths << QFileInfo(program).absolutePath() + QStringLiteral("/" PLUMEO_QTPAINT_INSTALLED);
    paths << QStringLiteral(PLUMEO_QTPAINT_BUILT);
    return paths;
}

const Module& module() {
    static Module loaded;
    static std::once_flag once;
    std::call_once(once, [] {
        for (const QString& path : candidates()) {
            if (!QFileInfo(path).isFile()) continue;
            void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                loaded.error = QString::fromLocal8Bit(::dlerror());
                continue;
            }
            loaded.draw = reinterpret_cast<DrawFunction>(::dlsym(handle, PLUMEO_QTPAINT_SYMBOL));
            // The first module that has the symbol wins, and later paths are not tried.
            if (loaded.draw) return;
            loaded.error = QStringLiteral("%1 has no drawing function").arg(path);
        }
        // The error is still empty here only when no candidate file existed.
        if (loaded.error.isEmpty()) loaded.error = QStringLiteral("libplumeo-qtpaint.so is not installed");
    });
    return loaded;
}

}  // namespace

Status draw(const Bitmap& dst, const Bitmap& src, const AffineTransform& t, BlendMode mode, float alpha) {
    // A null bitmap succeeds without drawing and without loading the module.
    if (dst.isNull() || src.isNull()) return Status::success();
    const Module& m = module();
    if (!m.draw) return Status::error(QStringLiteral("cannot draw a transformed picture: %1").arg(m.error));
    const PlumeoQtPaintRequest request{dst.bits(),
                                       dst.width(),
                                       dst.height(),
                                       src.constBits(),
                                       src.width(),
                                       src.height(),
                                       {t.a, t.b, t.c, t.d, t.tx, t.ty},
                                       int(mode),
                                       std::clamp(double(alpha), 0.0, 1.0)};
    m.draw(&request);
    return Status::success();
}

}  // namespace TransformedDraw
