// The vertical stack that holds the rows of the reminders screen, from the top down, inside the
// screen's scroll area. Main thread only; its rows belong to it while they are stacked.
#pragma once

#include "controls/TVKStackView.h"

namespace pravon {

class TVKRemindersDocumentView : public TVKStackView {
public:
    explicit TVKRemindersDocumentView(QWidget *parent = nullptr) : TVKStackView(parent) {}
    // Rows stack from the top.
    bool isFlipped() const { return true; }
};

} // namespace pravon
