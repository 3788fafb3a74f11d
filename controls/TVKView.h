// A plain view whose drawing and life events go to a delegate or a drawing block
// (see TVKDelegatingHost). Main thread only; owns its view object, not its delegate.
#pragma once

#include "controls/TVKDelegatingHost.h"

#include <QWidget>

namespace pravon {

class TVKView : public TVKDelegatingHost<QWidget> {
    Q_OBJECT
public:
    explicit TVKView(QWidget *parent = nullptr) : TVKDelegatingHost<QWidget>(parent) {}
};

} // namespace pravon
