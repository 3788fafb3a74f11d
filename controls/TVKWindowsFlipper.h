// Turns one window into another with a three-dimensional flip about the vertical axis: both
// windows are photographed, the two pictures turn in opposite senses (with a short scale pulse)
// in a temporary frameless window laid over the source, and the destination window is shown in
// place when the flip ends. The destination is first moved so that it is centred horizontally on
// the source with the same top edge.
//
// A flip always ends with the destination window shown, raised and active and the temporary
// window gone, also when the animation is stopped before its end or the temporary window is
// closed by someone else; a window never stays hidden because a flip was cut short.
//
// Main thread only. Owns the temporary window while a flip runs; the two windows belong to
// their owners.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <QVariantAnimation>

namespace pravon {

class TVKWindowsFlipper : public QObject {
    Q_OBJECT
public:
    static constexpr double AnimationWindowScale = 3.4;
    static constexpr double ScalePulse = 1.2;

    explicit TVKWindowsFlipper(QObject *parent = nullptr);
    ~TVKWindowsFlipper() override;

    // Starts the flip and answers true; false, doing nothing, when either window is missing or a
    // flip runs. Direction 2 and any other value differ only in the sense of rotation.
    bool flipWindow(QWidget *sourceWindow, QWidget *destinationWindow, int direction, double durationSeconds);

    bool isFlipping() const { return animationWindow_ || destinationWindow_; }
    QWidget *animationWindow() const { return animationWindow_; }
    // The running animation, or null; stopping it ends the flip at once (destination shown).
    QVariantAnimation *animation() const { return animation_; }

    // The temporary window's frame for the two window frames (screen coordinates).
    static QRect animationWindowFrame(const QRect &source, const QRect &destination);
    // The destination's frame after it has been centred on the source with the same top edge.
    static QRect destinationFrame(const QRect &source, const QRect &destination);
    // Rotation angles in degrees of the source and destination pictures at progress 0..1.
    static std::pair<double, double> rotationAngles(int direction, double progress);

signals:
    void flipFinished();

private:
    void animationDidStop();

    QPointer<QWidget> animationWindow_;
    QPointer<QWidget> destinationWindow_;
    QPointer<QVariantAnimation> animation_;
};

} // namespace pravon
