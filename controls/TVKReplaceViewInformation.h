// One slide request that arrived while another slide was running, kept in the view flipper's
// queue until its turn. Plain value; main thread only. Holds the views weakly (they belong to
// their screens) and the two handlers.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

namespace pravon {

struct TVKReplaceViewInformation {
    QPointer<QWidget> oldView;
    QPointer<QWidget> view;
    qint32 animationDirection = 0;
    std::function<void()> completionHandler;
    std::function<void()> viewAppearHandler;
};

} // namespace pravon
