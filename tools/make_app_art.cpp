// Draws the app's own artwork into a folder (default: resources/app):
//   NowProcessing.png  the 200x160 card shown while a picture is processed. Its progress track runs
//                      along y 148 from x 7 to x 107 (101 px): the progress screen grows a white bar
//                      1 px high over it from x 7.
//   alert.wav          the chime played when a picture has been saved: two bell-like notes,
//                      0.42 s, 16-bit PCM mono at 44.1 kHz.
//   icons/*.png        the toolbar icons at 1x (24 px) and 2x (48 px), and the application icon at
//                      16 ... 256 px, rendered from the hand-written SVG files in icons/.
// Text is drawn in DejaVu Sans (fonts-dejavu-core), so the card comes out the same on every machine.
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSvgRenderer>
#include <QTextStream>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

bool fail(const QString& what) {
    QTextStream(stderr) << "make_app_art: " << what << '\n';
    return false;
}

// ---- NowProcessing.png ----------------------------------------------------------------------------

constexpr int kCardWidth = 200;
constexpr int kCardHeight = 160;
constexpr int kTrackX = 7;
constexpr int kTrackY = 148;
constexpr int kTrackLength = 101;

QFont dejaVu(int pixelSize, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Four-pointed sparkle centred on (x, y).
QPainterPath sparkle(double x, double y, double r) {
    QPainterPath path;
    const double w = r * 0.28;
    path.moveTo(x, y - r);
    path.quadTo(x + w * 0.35, y - w * 0.35, x + r, y);
    path.quadTo(x + w * 0.35, y + w * 0.35, x, y + r);
    path.quadTo(x - w * 0.35, y + w * 0.35, x - r, y);
    path.quadTo(x - w * 0.35, y - w * 0.35, x, y - r);
    return path;
}

QImage processingCard() {
    QImage image(kCardWidth, kCardHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The card: dark, translucent, a little lighter at the top, with a faint rim.
    const QRectF card(0.5, 0.5, kCardWidth - 1.0, kCardHeight - 1.0);
    QLinearGradient fill(0, 0, 0, kCardHeight);
    fill.setColorAt(0, QColor(44, 48, 62, 232));
    fill.setColorAt(1, QColor(14, 16, 22, 222));
    p.setPen(QPen(QColor(255, 255, 255, 46), 1));
    p.setBrush(fill);
    p.drawRoundedRect(card, 14, 14);

    // A lens, with two sparkles: the picture is being made pretty.
    const QPointF lens(100, 44);
    p.setPen(QPen(QColor(255, 255, 255, 235), 3));
    QRadialGradient glass(lens + QPointF(-5, -6), 22);
    glass.setColorAt(0, QColor(120, 104, 200));
    glass.setColorAt(1, QColor(28, 24, 58));
    p.setBrush(glass);
    p.drawEllipse(lens, 20, 20);
    p.setPen(QPen(QColor(160, 146, 240, 150), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(lens, 9, 9);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(lens + QPointF(-7, -7), 4, 4);
    p.setBrush(QColor(255, 214, 150));
    p.drawPath(sparkle(131, 26, 8));
    p.setBrush(QColor(255, 170, 190, 220));
    p.drawPath(sparkle(142, 44, 4.5));

    // The message.
    p.setPen(QColor(255, 255, 255));
    p.setFont(dejaVu(15, true));
    p.drawText(QRectF(8, 72, kCardWidth - 16, 44), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap,
               QStringLiteral("Processing your picture\u2026"));
    p.setPen(QColor(200, 204, 216));
    p.setFont(dejaVu(11, false));
    p.drawText(QRectF(8, 116, kCardWidth - 16, 18), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("It goes to your album by itself."));

    // The progress track: a dark groove with a dim line on row kTrackY, x 7 .. 107.
    p.setPen(QPen(QColor(255, 255, 255, 36), 1));
    p.setBrush(QColor(0, 0, 0, 120));
    p.drawRoundedRect(QRectF(kTrackX - 2.5, kTrackY - 2.5, kTrackLength + 4.0, 6.0), 3, 3);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawRect(QRect(kTrackX, kTrackY, kTrackLength, 1));
    p.setRenderHint(QPainter::Antialiasing);

    p.setPen(QColor(170, 176, 192));
    p.setFont(dejaVu(10, false));
    p.drawText(QRectF(kTrackX + kTrackLength + 7, kTrackY - 8, 80, 17), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("please wait"));
    p.end();
    return image;
}

// ---- alert.wav ------------------------------------------------------------------------------------

constexpr int kSampleRate = 44100;

struct Note {
    double start;      // seconds
    double frequency;  // Hz
    double decay;      // seconds for the level to fall to 1/e
    double level;
};

std::vector<qint16> chime() {
    // C6, then G6 a moment later: a rising fifth. Each note has a soft 4 ms attack and bell-like
    // partials (the octave, and a faint inharmonic 2.76x) that die away faster than the fundamental.
    const Note notes[] = {{0.000, 1046.50, 0.085, 0.85}, {0.075, 1567.98, 0.110, 1.0}};
    constexpr double kLength = 0.42;
    constexpr double kAttack = 0.004;
    constexpr double kFadeOut = 0.03;
    const int count = int(kLength * kSampleRate);
    std::vector<double> mix(size_t(count), 0.0);
    for (const Note& note : notes) {
        for (int i = int(note.start * kSampleRate); i < count; ++i) {
            const double t = double(i) / kSampleRate - note.start;
            const double attack =
                t < kAttack ? std::pow(std::sin(t / kAttack * std::numbers::pi / 2), 2) : 1.0;
            const double w = 2 * std::numbers::pi * note.frequency * t;
            const double tone = std::sin(w) * std::exp(-t / note.decay) +
                                0.30 * std::sin(2 * w) * std::exp(-t / (note.decay * 0.6)) +
                                0.08 * std::sin(2.76 * w) * std::exp(-t / (note.decay * 0.4));
            mix[size_t(i)] += note.level * attack * tone;
        }
    }
    double peak = 0;
    for (double v : mix) peak = std::max(peak, std::abs(v));
    const double gain = peak > 0 ? 0.7 / peak : 0;  // peak at -3 dB
    std::vector<qint16> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double left = double(count - 1 - i) / kSampleRate;
        const double fade = left < kFadeOut ? left / kFadeOut : 1.0;
        samples[size_t(i)] = qint16(std::lround(mix[size_t(i)] * gain * fade * 32767.0));
    }
    return samples;
}

QByteArray wav(const std::vector<qint16>& samples) {
    QByteArray out;
    auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    const quint32 dataBytes = quint32(samples.size() * 2);
    out.append("RIFF", 4);
    u32(36 + dataBytes);
    out.append("WAVEfmt ", 8);
    u32(16);               // fmt chunk size
    u16(1);                // PCM
    u16(1);                // mono
    u32(kSampleRate);      // frames per second
    u32(kSampleRate * 2);  // bytes per second
    u16(2);                // bytes per frame
    u16(16);               // bits per sample
    out.append("data", 4);
    u32(dataBytes);
    for (qint16 s : samples) u16(quint16(s));
    return out;
}

// ---- icons ----------------------------------------------------------------------------------------

bool renderSvg(const QString& svgPath, int size, const QString& pngPath) {
    QSvgRenderer renderer(svgPath);
    if (!renderer.isValid()) return fail(QStringLiteral("cannot read ") + svgPath);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, size, size));
    p.end();
    if (!image.save(pngPath, "PNG")) return fail(QStringLiteral("cannot write ") + pngPath);
    return true;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return fail(QStringLiteral("cannot write ") + path);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Text needs a QGuiApplication; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources/app");
    const QDir dir(folder);
    const QDir icons(dir.filePath(QStringLiteral("icons")));
    if (!icons.exists()) {
        fail(icons.path() + QStringLiteral(": no such folder (the SVG sources live there)"));
        return 1;
    }

    bool ok = true;
    if (!processingCard().save(dir.filePath(QStringLiteral("NowProcessing.png")), "PNG"))
        ok = fail(QStringLiteral("cannot write NowProcessing.png"));
    ok = writeFile(dir.filePath(QStringLiteral("alert.wav")), wav(chime())) && ok;

    for (const char* name : {"camera", "upload", "info"}) {
        const QString base = QString::fromLatin1(name);
        const QString svg = icons.filePath(base + QStringLiteral(".svg"));
        ok = renderSvg(svg, 24, icons.filePath(base + QStringLiteral(".png"))) && ok;
        ok = renderSvg(svg, 48, icons.filePath(base + QStringLiteral("@2x.png"))) && ok;
    }
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        ok = renderSvg(icons.filePath(QStringLiteral("plumeo.svg")), size,
                       icons.filePath(QStringLiteral("plumeo-%1.png").arg(size))) &&
             ok;
    return ok ? 0 : 1;
}
