// An opaque view that paints itself white. Main thread only.
#pragma once

#include <QWidget>

namespace pravon {

class TVKWhiteBackgroundView : public QWidget {
    Q_OBJECT
public:
    explicit TVKWhiteBackgroundView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace pravon
