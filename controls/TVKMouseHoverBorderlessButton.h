// A borderless hover button that shows its title as text: in the link colour, or drawn as a link
// (underlined while hovered, with the pointing-hand cursor), or bold. The two looks of the
// title, outside and inside, are built when first needed and kept until the title or the style
// changes. Main thread only.
#pragma once

#include "controls/TVKMouseHoverButton.h"

#include <QColor>
#include <QFont>
#include <optional>

namespace pravon {

// The look of a title: its colour, font and underline. The button draws its current text()
// (set by setTitle or QAbstractButton::setText) in it.
struct TVKStyledTitle {
    QColor color;
    QFont font;
    bool underline = false;
};

class TVKMouseHoverBorderlessButton : public TVKMouseHoverButton {
    Q_OBJECT
public:
    explicit TVKMouseHoverBorderlessButton(QWidget *parent = nullptr);

    bool com_qz_tarvik_drawAsLink() const { return drawAsLink_; }
    void setCom_qz_tarvik_drawAsLink(bool drawAsLink);
    bool com_qz_tarvik_drawBoldTitle() const { return drawBold_; }
    // Stores the flag without rebuilding the titles.
    void setCom_qz_tarvik_drawBoldTitle(bool bold) { drawBold_ = bold; }
    // Stores the flag and, when it changed, rebuilds the titles.
    void setCom_qz_tarvik_drawBoldlinedTitle(bool bold);
    // Sets the title; an equal title changes nothing. QAbstractButton::setText (what code made
    // from interface files calls) shows the title as well.
    void setTitle(const QString &title);

    const TVKStyledTitle &com_qz_tarvik_mouseOutsideTitle();
    const TVKStyledTitle &com_qz_tarvik_mouseInsideTitle();
    // The title shown now.
    const TVKStyledTitle &shownTitle() const { return shown_; }
    // How many times the titles were built (they are cached in between).
    int titleBuildCount() const { return buildCount_; }

    QSize sizeHint() const override;

protected:
    void processMouseHoverStateChange(bool mouseInside) override;
    void paintEvent(QPaintEvent *event) override;

private:
    TVKStyledTitle com_qz_tarvik_titleWithColor(const QColor &color);
    void com_qz_tarvik_updateState(bool mouseInside);
    void showTitleFor(bool mouseInside);

    bool drawAsLink_ = false;
    bool drawBold_ = false;
    std::optional<TVKStyledTitle> insideTitle_;
    std::optional<TVKStyledTitle> outsideTitle_;
    TVKStyledTitle shown_;
    int buildCount_ = 0;
};

} // namespace pravon
