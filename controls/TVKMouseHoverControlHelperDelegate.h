// What a control that owns a TVKMouseHoverControlHelper implements: it is told each time the
// helper's hover state changes. Main thread only.
#pragma once

namespace pravon {

class TVKMouseHoverControlHelper;

class TVKMouseHoverControlHelperDelegate {
public:
    virtual ~TVKMouseHoverControlHelperDelegate() = default;
    virtual void mouseHoverControlHelperDidChangeMouseState(TVKMouseHoverControlHelper *helper) = 0;
};

} // namespace pravon
