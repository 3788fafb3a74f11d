#include "controls/TVKProgressBar.h"

#include "platform/foundation/Bundle.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <cmath>

namespace pravon {

TVKProgressBar::TVKProgressBar(QWidget *parent) : QWidget(parent) {}

void TVKProgressBar::setProgress(double progress) {
    if (std::abs(progress - progress_) <= ProgressEpsilon)
        return;
    progress_ = progress;
    ++redrawRequests_;
    update();
}

void TVKProgressBar::setProgressIndeterminate(bool indeterminate) {
    if (indeterminate == isProgressIndeterminate())
        return;
    if (indeterminate) {
        baseLightPosition_ = 0.0;
        lastUpdateDate_ = QDateTime();
        lightAnimationTimer_ = new QTimer(this);
        lightAnimationTimer_->setInterval(LightTimerIntervalMs);
        connect(lightAnimationTimer_, &QTimer::timeout, this, [this] {
            ++redrawRequests_;
            update();
        });
        lightAnimationTimer_->start();
    } else {
        lightAnimationTimer_->stop();
        delete lightAnimationTimer_;
        lightAnimationTimer_ = nullptr;
    }
}

double TVKProgressBar::normalizeLightPosition(double x) {
    if (x <= 1.125)
        return x;
    const double n = std::trunc(x / 1.125);
    return x - 0.125 - n * 1.125;
}

TVKProgressBar::Fill TVKProgressBar::fillForProgress(double progress) {
    if (progress >= 0.99)
        return Fill::Full;
    if (progress < 0.001)
        return Fill::Empty;
    return Fill::Both;
}

QPixmap TVKProgressBar::imageNamed(const QString &name) const {
    const QString path = Bundle::mainBundle().pathForResource(name, QStringLiteral("png"));
    return path.isEmpty() ? QPixmap() : QPixmap(path);
}

QPixmap TVKProgressBar::imageWithLeft(const QString &left, const QString &center, const QString &right, bool full) const {
    const int W = std::max(1, width()), H = std::max(1, height());
    QPixmap out(W, H);
    out.fill(Qt::transparent);
    QPainter p(&out);
    const QPixmap l = imageNamed(left), c = imageNamed(center), r = imageNamed(right);
    if (l.isNull() || c.isNull() || r.isNull()) {
        // Plain stand-in drawing when the images are not installed.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(full ? QColor(0, 150, 214) : QColor(229, 229, 229));
        p.drawRoundedRect(QRectF(0, 0, W, H), H / 2.0, H / 2.0);
        return out;
    }
    p.drawPixmap(QRect(0, 0, l.width(), l.height()), l);
    const int middle = W - l.width() - r.width();
    if (middle > 0)
        p.drawTiledPixmap(QRect(l.width(), 0, middle, l.height()), c);
    p.drawPixmap(QRect(W - r.width(), 0, r.width(), r.height()), r);
    return out;
}

QPixmap TVKProgressBar::emptyImage() {
    if (empty_.isNull())
        empty_ = imageWithLeft(QStringLiteral("ProgressEmpty_L"), QStringLiteral("ProgressEmpty_C"),
                               QStringLiteral("ProgressEmpty_R"), false);
    return empty_;
}

QPixmap TVKProgressBar::fullImage() {
    if (full_.isNull())
        full_ = imageWithLeft(QStringLiteral("ProgressFull_L"), QStringLiteral("ProgressFull_C"),
                              QStringLiteral("ProgressFull_R"), true);
    return full_;
}

QPixmap TVKProgressBar::lightImage() {
    if (light_.isNull()) {
        const int w = std::max(1, width() / 3), h = std::max(1, height());
        light_ = QPixmap(w, h);
        light_.fill(Qt::transparent);
        QPainter p(&light_);
        const QPixmap c = imageNamed(QStringLiteral("ProgressFull_C"));
        if (!c.isNull())
            p.drawTiledPixmap(light_.rect(), c);
        else
            p.fillRect(light_.rect(), QColor(0, 150, 214));
        QLinearGradient gradient(0, 0, w, 0);
        gradient.setColorAt(0.125, QColor(255, 255, 255, int(0.01 * 255)));
        gradient.setColorAt(0.5, QColor(255, 255, 255, int(0.4 * 255)));
        gradient.setColorAt(0.875, QColor(255, 255, 255, int(0.01 * 255)));
        p.fillRect(light_.rect(), gradient);
    }
    return light_;
}

void TVKProgressBar::displayProgress(QPainter &painter) {
    const QRect b = rect();
    switch (fillForProgress(progress_)) {
    case Fill::Full:
        painter.drawPixmap(b, fullImage());
        return;
    case Fill::Empty:
        painter.drawPixmap(b, emptyImage());
        return;
    case Fill::Both:
        painter.drawPixmap(b, emptyImage());
        painter.save();
        painter.setClipRect(QRectF(b.x(), b.y(), progress_ * b.width(), b.height()));
        painter.drawPixmap(b, fullImage());
        painter.restore();
        return;
    }
}

void TVKProgressBar::displayAnimation(QPainter &painter) {
    const QRect b = rect();
    const double W = b.width(), H = b.height();
    painter.save();
    painter.drawPixmap(b, fullImage());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const double d = lastUpdateDate_.isValid() ? 0.3 * lastUpdateDate_.msecsTo(now) / 1000.0 : 0.0;
    baseLightPosition_ = normalizeLightPosition(baseLightPosition_ + d);
    const double p2 = normalizeLightPosition(baseLightPosition_ + 0.625);
    const QPixmap light = lightImage();
    const double w = light.width();
    // Lights appear only where the bar is painted: draw them into a copy masked by the bar.
    QPixmap layer(b.size());
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.drawPixmap(QRectF(baseLightPosition_ * W - w / 2, 0, w, H), light, light.rect());
        lp.drawPixmap(QRectF(p2 * W - w / 2, 0, w, H), light, light.rect());
        lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        lp.drawPixmap(layer.rect(), fullImage());
    }
    painter.setClipRect(b);
    painter.drawPixmap(b.topLeft(), layer);
    lastUpdateDate_ = now;
    painter.restore();
}

void TVKProgressBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    if (isProgressIndeterminate())
        displayAnimation(painter);
    else
        displayProgress(painter);
}

} // namespace pravon
