// A table whose up and down arrow keys scroll by one line instead of moving the selection; the
// view never scrolls before the document's start or past its end. Main thread only.
#pragma once

#include <QTableView>

namespace pravon {

class TVKTableView : public QTableView {
    Q_OBJECT
public:
    explicit TVKTableView(QWidget *parent = nullptr) : QTableView(parent) {}
    // Scrolls one line up (negative) or down (positive).
    void scrollToDirection(int direction);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace pravon
