// A sentence followed by the localised link word "More...": following the link (click, or Return,
// Enter or space while it has the focus) tells the delegate and opens nothing. The sentence is a
// format whose "%@" takes the word (appended after a blank when the format has none) and whose
// "<b>" markers make bold parts. Main thread only; owns its link text view; the delegate is not
// owned.
#pragma once

#include "controls/TVKLinkTextViewDelegate.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace pravon {

class TVKLinkTextView;
class TVKMoreInfoViewDelegate;

class TVKMoreInfoView : public QWidget, public TVKLinkTextViewDelegate {
    Q_OBJECT
public:
    explicit TVKMoreInfoView(QWidget *parent = nullptr);
    ~TVKMoreInfoView() override;

    // nullopt empties the text and forgets the format.
    void setFormat(const std::optional<QString> &format);
    std::optional<QString> format() const { return format_; }
    TVKMoreInfoViewDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKMoreInfoViewDelegate *delegate) { delegate_ = delegate; }
    void setCanBecomeKeyViewBlock(std::function<bool()> block);
    std::function<bool()> canBecomeKeyViewBlock() const;
    TVKLinkTextView *linkTextView() const { return linkTextView_; }
    // The address the link carries (a setting: "TVKMoreInfoLinkAddress" of the bundle's info,
    // with a default); it is never opened.
    static QString linkAddress();

    bool textViewClickedOnLink(TVKLinkTextView *view, const QString &link, qsizetype characterIndex) override;

private:
    TVKLinkTextView *linkTextView_ = nullptr;
    TVKMoreInfoViewDelegate *delegate_ = nullptr;
    std::optional<QString> format_;
};

} // namespace pravon
