// A borderless hover button drawn as a link: underlined in the link colour while hovered, with
// the pointing-hand cursor. Main thread only.
#pragma once

#include "controls/TVKMouseHoverBorderlessButton.h"

namespace pravon {

class TVKMouseHoverLinkButton : public TVKMouseHoverBorderlessButton {
    Q_OBJECT
public:
    explicit TVKMouseHoverLinkButton(QWidget *parent = nullptr) : TVKMouseHoverBorderlessButton(parent) {
        setCom_qz_tarvik_drawAsLink(true);
    }
};

} // namespace pravon
