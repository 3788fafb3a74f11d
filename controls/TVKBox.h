// A box (frame) whose drawing and life events go to a delegate or a drawing block, like TVKView;
// it draws no border or fill of its own. Main thread only; owns its view object, not its delegate.
#pragma once

#include "controls/TVKDelegatingHost.h"

#include <QFrame>

namespace pravon {

class TVKBox : public TVKDelegatingHost<QFrame> {
    Q_OBJECT
public:
    explicit TVKBox(QWidget *parent = nullptr) : TVKDelegatingHost<QFrame>(parent) {}
};

} // namespace pravon
