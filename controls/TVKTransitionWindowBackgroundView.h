// The background of the transition window: transparent, with the window colour filled inside a
// border of two rounded (bottom left, top right; radius 12) and two square corners. Main thread.
#pragma once

#include <QPainterPath>
#include <QWidget>

namespace pravon {

class TVKTransitionWindowBackgroundView : public QWidget {
    Q_OBJECT
public:
    static constexpr double CornerRadius = 12.0;

    explicit TVKTransitionWindowBackgroundView(QWidget *parent = nullptr);
    // The border of a frame in widget coordinates (y grows downwards on this platform, so the
    // "bottom left" corner of the design is at the largest y).
    static QPainterPath borderPathForFrame(const QRectF &frame);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace pravon
