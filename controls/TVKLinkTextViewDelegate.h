// Asked before a link text view opens its link: answering true means the delegate handled it
// and nothing is opened. The default answers false. Main thread only.
#pragma once

#include <QString>

namespace pravon {

class TVKLinkTextView;

class TVKLinkTextViewDelegate {
public:
    virtual ~TVKLinkTextViewDelegate() = default;
    virtual bool textViewClickedOnLink(TVKLinkTextView *view, const QString &link, qsizetype characterIndex) {
        return false;
    }
};

} // namespace pravon
