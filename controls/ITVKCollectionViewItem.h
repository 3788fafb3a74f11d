// A tile that may refuse being selected by the mouse for now (the keyboard and the program are
// not asked). Tiles implement it beside TVKCollectionViewItem. Main thread only.
#pragma once

namespace pravon {

class ITVKCollectionViewItem {
public:
    virtual ~ITVKCollectionViewItem() = default;
    virtual bool canSelectItem() const = 0;
};

} // namespace pravon
