// A scroll area whose scroll bars are always shown (the legacy style); asking for another policy
// leaves them shown. Main thread only.
#pragma once

#include <QScrollArea>

namespace pravon {

class TVKPersistentScrollerScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit TVKPersistentScrollerScrollView(QWidget *parent = nullptr);
    // The scroller style: always the legacy style (0); setting it changes nothing.
    int scrollerStyle() const { return 0; }
    void setScrollerStyle(int) { applyLegacyStyle(); }

private:
    void applyLegacyStyle();
};

} // namespace pravon
