// Told when the user follows the "More..." link of a more-info view. Main thread only.
#pragma once

namespace pravon {

class TVKMoreInfoView;

class TVKMoreInfoViewDelegate {
public:
    virtual ~TVKMoreInfoViewDelegate() = default;
    virtual void moreInfoViewDidRequestMoreInfo(TVKMoreInfoView *view) = 0;
};

} // namespace pravon
