#include "app/ProgressView.h"

#include "platform/Bundle.h"
#include "platform/Log.h"

#include <QPainter>

ProgressView::ProgressView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("progressView"));
    setAttribute(Qt::WA_TransparentForMouseEvents, false);  // the screen below stays untouchable
    const QString path = Bundle::pathForResource(QStringLiteral("NowProcessing"), QStringLiteral("png"));
    // The artwork is drawn at 2x for sharp HiDPI screens; it is laid out in points.
    if (!path.isEmpty() && picture_.load(path)) {
        if (picture_.width() >= 400) picture_.setDevicePixelRatio(2.0);
    } else {
        plumeoLog(QStringLiteral("NowProcessing picture unavailable"));
        picture_ = QImage();
    }
    const QSizeF size = picture_.isNull() ? QSizeF(100, 100) : picture_.deviceIndependentSize();
    const float w = float(size.width()), h = float(size.height());
    const float x = (320.0f - w) * 0.5f;
    const float y = float((480.0 - double(h)) * 0.5 - 5.0);
    setGeometry(qRound(x), qRound(y), qRound(w), qRound(h));
    progress_ = 0.01f;
}

ProgressView::~ProgressView() { plumeoLog(QStringLiteral("ProgressView dealloc")); }

void ProgressView::resetProgress() {
    progress_ = 0.0f;
    bar_ = QRectF(kBarX, kBarY, 1.0, 1.0);
    update();
}

void ProgressView::drawRect() {
    // The target and the gap in single precision, the step and the sum in double, kept as a float.
    const float target = kBarLength * progress_;
    const float gap = target - float(bar_.width());
    const float width = float(double(float(bar_.width())) + double(gap) * 0.2);
    bar_.setWidth(width);
    update();
}

void ProgressView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!picture_.isNull()) painter.drawImage(QPointF(0, 0), picture_);
    painter.fillRect(bar_, Qt::white);
}
