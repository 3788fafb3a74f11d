/*
 * Turns one window into another with a card-like flip. flipWindow lines the destination up with
 * the source, takes pictures of both and plays them in a temporary window while a
 * QVariantAnimation drives the progress from 0 to 1. Whether the animation finishes, the temporary
 * window is closed or deleted, or the flipper is destroyed, control goes to animationDidStop,
 * which shows the destination, disposes of the temporary window and emits flipFinished. A second
 * flip is refused while one is running.
 */
#include "controls/TVKWindowsFlipper.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>
#include <functional>
#include <utility>

namespace pravon {

namespace {

// The temporary window: transparent, frameless, above ordinary windows; paints the two
// pictures at the current progress of the flip.
class FlipAnimationView : public QWidget {
public:
    FlipAnimationView(QPixmap source, QRect sourceRect, QPixmap destination, QRect destinationRect, int direction)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint),
          source_(std::move(source)), destination_(std::move(destination)), sourceRect_(sourceRect),
          destinationRect_(destinationRect), direction_(direction) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_ShowWithoutActivating, false);
    }

    // Called when someone closes the temporary window.
    std::function<void()> onClose;

    void setProgress(double progress) {
        progress_ = progress;
        update();
    }

protected:
    void closeEvent(QCloseEvent *event) override {
        QWidget::closeEvent(event);
        // The callback is moved out of the member before it runs, because animationDidStop resets
        // onClose while the callback is still executing.
        if (auto callback = std::exchange(onClose, nullptr))
            callback();
    }

    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const auto [sourceAngle, destinationAngle] = TVKWindowsFlipper::rotationAngles(direction_, progress_);
        // Goes from 1 to ScalePulse at the halfway point and back to 1, following half a sine
        // wave.
        const double scale = 1.0 + (TVKWindowsFlipper::ScalePulse - 1.0) * std::sin(M_PI * progress_);
        draw(painter, source_, sourceRect_, sourceAngle, scale);
        draw(painter, destination_, destinationRect_, destinationAngle, scale);
    }

private:
    // A picture is not double-sided: past a quarter turn its back faces the viewer and it is not
    // drawn.
    static void draw(QPainter &painter, const QPixmap &picture, const QRect &rect, double angle, double scale) {
        if (std::abs(angle) >= 90.0)
            return;
        // The steps reach the picture in reverse order: it is centred on the origin, turned,
        // scaled, then moved to the middle of rect. Without the centring it would turn about its
        // left edge.
        QTransform t;
        t.translate(rect.center().x(), rect.center().y());
        t.scale(scale, scale);
        t.rotate(angle, Qt::YAxis); // perspective of the platform (distance 1024)
        t.translate(-rect.width() / 2.0, -rect.height() / 2.0);
        painter.setTransform(t);
        painter.drawPixmap(QRect(QPoint(0, 0), rect.size()), picture);
        painter.resetTransform();
    }

    QPixmap source_, destination_;
    QRect sourceRect_, destinationRect_;
    int direction_;
    double progress_ = 0.0;
};

} // namespace

TVKWindowsFlipper::TVKWindowsFlipper(QObject *parent) : QObject(parent) {}

TVKWindowsFlipper::~TVKWindowsFlipper() {
    if (animation_) {
        // Disconnected first so that stop() does not reach animationDidStop through the signal;
        // the destructor calls it directly below.
        disconnect(animation_, nullptr, this, nullptr);
        animation_->stop();
    }
    // Ending the flip here keeps the destination window from staying hidden.
    if (isFlipping())
        animationDidStop();
}

QRect TVKWindowsFlipper::animationWindowFrame(const QRect &source, const QRect &destination) {
    const int w = int(std::lround(AnimationWindowScale * std::max(source.width(), destination.width())));
    const int h = int(std::lround(AnimationWindowScale * std::max(source.height(), destination.height())));
    QRect frame(0, 0, w, h);
    frame.moveCenter(source.center());
    return frame;
}

// Same top edge, centred horizontally: a source at x 100 and 400 wide with a destination 300 wide
// gives x = 100 + 200 - 150 = 150.
QRect TVKWindowsFlipper::destinationFrame(const QRect &source, const QRect &destination) {
    const int x = source.x() + source.width() / 2 - destination.width() / 2;
    return QRect(x, source.y(), destination.width(), destination.height());
}

// The two angles stay 180 degrees apart, so at most one picture faces the viewer. For direction 2
// at progress 0.25 they are 45 and -135, which shows the source; at 0.5 they are 90 and -90 and
// neither is drawn. Other directions turn the opposite way.
std::pair<double, double> TVKWindowsFlipper::rotationAngles(int direction, double progress) {
    if (direction == 2)
        return {180.0 * progress, -180.0 + 180.0 * progress};
    return {-180.0 * progress, 180.0 - 180.0 * progress};
}

bool TVKWindowsFlipper::flipWindow(QWidget *sourceWindow, QWidget *destinationWindow, int direction,
                                   double durationSeconds) {
    if (!sourceWindow || !destinationWindow || isFlipping())
        return false;
    const QRect sourceFrame = sourceWindow->frameGeometry();
    const QRect destFrame = destinationFrame(sourceFrame, destinationWindow->frameGeometry());
    destinationWindow->move(destFrame.topLeft());

    const QRect frame = animationWindowFrame(sourceFrame, destFrame);
    auto *view = new FlipAnimationView(sourceWindow->grab(), sourceFrame.translated(-frame.topLeft()),
                                       destinationWindow->grab(), destFrame.translated(-frame.topLeft()), direction);
    view->setGeometry(frame);
    animationWindow_ = view;
    destinationWindow_ = destinationWindow;

    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(int(std::lround(std::max(0.0, durationSeconds) * 1000.0)));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation, &QVariantAnimation::valueChanged, view, [view](const QVariant &v) { view->setProgress(v.toDouble()); });
    connect(animation, &QAbstractAnimation::stateChanged, this, [this](QAbstractAnimation::State state, QAbstractAnimation::State) {
        if (state == QAbstractAnimation::Stopped)
            animationDidStop();
    });
    // Someone closing or deleting the temporary window ends the flip as well.
    auto end = [this] {
        // Stopping a running animation reaches animationDidStop through stateChanged; if it is not
        // running, no such signal would come, so the call is direct.
        if (animation_ && animation_->state() == QAbstractAnimation::Running)
            animation_->stop();
        else
            animationDidStop();
    };
    view->onClose = end;
    connect(view, &QObject::destroyed, this, end);
    animation_ = animation;

    view->show();
    view->raise();
    sourceWindow->hide();
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return true;
}

void TVKWindowsFlipper::animationDidStop() {
    if (!isFlipping())
        return;
    // Held in QPointers because either window may be deleted during the flip or by handlers that
    // run below. The members are cleared before those handlers can run.
    QPointer<QWidget> destination = destinationWindow_;
    QPointer<QWidget> temporary = animationWindow_;
    destinationWindow_ = nullptr;
    animationWindow_ = nullptr;
    if (destination) {
        destination->show();
        destination->raise();
        destination->activateWindow();
    }
    if (temporary) {
        // The window is deleted later, perhaps during another flip; still connected, it would then
        // end that one.
        disconnect(temporary, &QObject::destroyed, this, nullptr);
        static_cast<FlipAnimationView *>(temporary.data())->onClose = nullptr;
        temporary->hide();
        // This may run inside the window's own closeEvent, so the window cannot be deleted on the
        // spot.
        temporary->deleteLater();
    }
    emit flipFinished();
}

} // namespace pravon
