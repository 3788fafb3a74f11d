// A filled blue dot (the oval inscribed in its bounds), one of the step dots of the transition
// view; only its alpha value is animated. Main thread only.
#pragma once

#include <QColor>
#include <QWidget>

namespace pravon {

class TVKBluePointProgressView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double alphaValue READ alphaValue WRITE setAlphaValue)
public:
    explicit TVKBluePointProgressView(QWidget *parent = nullptr);
    static QColor fillColor() { return QColor(0, 150, 214); }
    double alphaValue() const { return alpha_; }
    void setAlphaValue(double alpha);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double alpha_ = 1.0;
};

} // namespace pravon
