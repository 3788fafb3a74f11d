// The child view that hosts the drawing of a TVKProgressIndicator and speaks for it to assistive
// technologies: role "Progress", described by the indicator's state ("Not Started", "In
// Progress", "Completed", from the strings table "Accessibility"; empty for other states).
// Main thread only; owned by its indicator.
#pragma once

#include <QString>
#include <QWidget>

namespace pravon {

class TVKProgressIndicatorContainer : public QWidget {
    Q_OBJECT
public:
    explicit TVKProgressIndicatorContainer(QWidget *parent = nullptr);

    unsigned state() const { return state_; }
    void setState(unsigned state);
    static QString roleName() { return QStringLiteral("Progress"); }
    QString roleDescription() const;

private:
    unsigned state_ = 0;
};

} // namespace pravon
