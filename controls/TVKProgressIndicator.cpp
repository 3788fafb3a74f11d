/*
 * Shows a progress state through a child container whose painting is done by its owner: an event
 * filter catches the container's paint events and sends them to paintContent. Changes of state or
 * selection, and show events, meet in updateUIAnimated, which sets the visibility flags, the
 * stroke and the spin that painting then reads. Two animations write the stroke end and the spin
 * angle and ask for repaints. They delete themselves after stopping, so their QPointer members can
 * turn null and are tested before use.
 */
#include "controls/TVKProgressIndicator.h"

#include "controls/TVKCheckmarkLayerFactory.h"
#include "platform/foundation/Bundle.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace pravon {

namespace {
// The container draws what its indicator says.
class ContainerPainter : public QObject {
public:
    ContainerPainter(TVKProgressIndicator *indicator) : QObject(indicator), indicator_(indicator) {}
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            QPainter painter(static_cast<QWidget *>(watched));
            indicator_->paintContent(painter);
            // Returning true ends the event here, so the container's own paintEvent never runs
            // over the drawing.
            return true;
        }
        return false;
    }

private:
    TVKProgressIndicator *indicator_;
};
} // namespace

TVKProgressIndicator::TVKProgressIndicator(QWidget *parent)
    : QWidget(parent), container_(new TVKProgressIndicatorContainer(this)) {
    container_->setGeometry(rect());
    container_->installEventFilter(new ContainerPainter(this));
    container_->hide();
}

QPixmap TVKProgressIndicator::spinImage() {
    const QString path = Bundle::mainBundle().pathForResource(QStringLiteral("Spin"), QStringLiteral("png"));
    return path.isEmpty() ? QPixmap() : QPixmap(path);
}

TVKProgressIndicator::~TVKProgressIndicator() {
    for (QVariantAnimation *animation : {stroke_.data(), spin_.data()}) {
        if (!animation)
            continue;
        // Deleting a running animation emits stateChanged. Without this disconnect the stroke
        // handler would run in the middle of destruction.
        animation->disconnect(this);
        delete animation;
    }
}

void TVKProgressIndicator::setState(unsigned state, bool animated) {
    if (state == state_)
        return;
    state_ = state;
    // While hidden, only the value is stored; showEvent applies it later. The container gets the
    // state either way, so its accessible description stays current.
    if (isVisible())
        updateUIAnimated(animated, state <= 1 ? 300 : 1000);
    container_->setState(state);
}

void TVKProgressIndicator::setSelected(bool selected, bool animated) {
    if (selected == selected_)
        return;
    selected_ = selected;
    if (isVisible())
        updateUIAnimated(animated, 1000);
}

void TVKProgressIndicator::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    updateUIAnimated(false, 1000);
}

void TVKProgressIndicator::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    container_->setGeometry(rect());
}

bool TVKProgressIndicator::isSpinning() const {
    // A stopped animation lives on until its deferred deletion, so a non-null pointer alone does
    // not mean that it spins.
    return spin_ && spin_->state() == QAbstractAnimation::Running;
}

void TVKProgressIndicator::startAnimating() {
    if (isSpinning())
        return;
    auto *spin = new QVariantAnimation(this);
    spin->setStartValue(0.0);
    spin->setEndValue(-360.0); // one full turn clockwise per period
    spin->setDuration(SpinPeriodMs);
    // A loop count of -1 repeats until stopAnimating.
    spin->setLoopCount(-1);
    connect(spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        spinAngle_ = v.toDouble();
        container_->update();
    });
    spin_ = spin;
    spin->start(QAbstractAnimation::DeleteWhenStopped);
}

void TVKProgressIndicator::stopAnimating() {
    if (spin_)
        spin_->stop();
    // The next spin, or a paint before it, starts from the upright position.
    spinAngle_ = 0.0;
}

void TVKProgressIndicator::animateStroke(double to, const QColor &color, bool animated, int durationMs,
                                         std::function<void()> done) {
    if (stroke_) {
        // Disconnecting must come before stop(), which would otherwise run the old handler, jump
        // to the old target and call the old done. Replaced at 0.4 on its way to 1.0, the stroke
        // stays at 0.4 and the new animation starts there.
        disconnect(stroke_, nullptr, this, nullptr);
        stroke_->stop();
    }
    if (!animated || durationMs <= 0) {
        strokeEnd_ = to;
        strokeColor_ = color;
        container_->update();
        if (done)
            done();
        return;
    }
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(strokeEnd_);
    animation->setEndValue(to);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // The colour switches at once; only the length is animated.
    strokeColor_ = color;
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        strokeEnd_ = v.toDouble();
        container_->update();
    });
    // Stopped early or finished, the stroke ends at its target.
    connect(animation, &QAbstractAnimation::stateChanged, this,
            [this, to, done = std::move(done)](QAbstractAnimation::State s, QAbstractAnimation::State) {
                // The signal also fires when the animation starts, which must not count as an end.
                if (s != QAbstractAnimation::Stopped)
                    return;
                strokeEnd_ = to;
                container_->update();
                if (done)
                    done();
            });
    stroke_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TVKProgressIndicator::updateUIAnimated(bool animated, int durationMs) {
    switch (state_) {
    case 0:
        stopAnimating();
        spinVisible_ = false;
        // The check mark keeps its colour and stays visible while it shrinks to 0; the container
        // hides only afterwards, and only if the state is still 0.
        animateStroke(0.0, strokeColor_, animated, durationMs, [this] {
            checkmarkVisible_ = false;
            if (state_ == 0)
                container_->hide();
        });
        break;
    case 1:
        container_->setGeometry(rect());
        container_->show();
        spinVisible_ = true;
        checkmarkVisible_ = false;
        // Cancels a running stroke together with its pending hide, and resets the length so that a
        // following state 2 draws the mark from 0.
        animateStroke(0.0, strokeColor_, false, 0, nullptr);
        startAnimating();
        break;
    case 2:
        container_->setGeometry(rect());
        container_->show();
        stopAnimating();
        spinVisible_ = false;
        checkmarkVisible_ = true;
        animateStroke(1.0, selected_ ? selectedColor() : deselectedColor(), animated, durationMs, nullptr);
        break;
    default:
        // Other states keep the look of the previous one.
        break;
    }
    container_->update();
}

void TVKProgressIndicator::paintContent(QPainter &painter) {
    const QRectF bounds = container_->rect();
    if (spinVisible_) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        // With the origin at the centre, the image or arc turns about its own middle.
        painter.translate(bounds.center());
        painter.rotate(-spinAngle_); // negative model angle is clockwise on screen
        const QPixmap image = spinImage();
        if (!image.isNull()) {
            painter.drawPixmap(QPointF(-image.width() / 2.0, -image.height() / 2.0), image);
        } else {
            // The margin of 2 holds the outer half, 1.5, of the 3 wide pen. Bounds of 40 by 30
            // give r = 30 / 2 - 2 = 13.
            const double r = std::min(bounds.width(), bounds.height()) / 2.0 - 2.0;
            painter.setPen(QPen(selectedColor(), 3.0, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arc angles in sixteenths of a degree, so this is a three-quarter circle
            // whose gap makes the turning visible.
            painter.drawArc(QRectF(-r, -r, 2 * r, 2 * r), 0, 270 * 16);
        }
        painter.restore();
    }
    if (checkmarkVisible_)
        TVKCheckmarkLayerFactory::draw(painter, bounds, strokeEnd_, strokeColor_);
}

} // namespace pravon
