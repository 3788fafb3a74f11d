// The row model of one software component in the selection list: the component's texts as the
// row shows them, pre-ticked for needed software that is missing or outdated (a required one of
// those cannot be unticked). Main thread only; holds its component.
#pragma once

#include "screens/software/model/ITVKPackageSelectionRepresentation.h"

namespace pravon {

class TVKInstallSoftwareScreenPackageRepresentation : public ITVKPackageSelectionRepresentation {
    Q_OBJECT
public:
    // Null for a null component.
    static std::shared_ptr<TVKInstallSoftwareScreenPackageRepresentation>
    representationForSoftwareComponent(TVKSoftwareComponentRef component);
    explicit TVKInstallSoftwareScreenPackageRepresentation(TVKSoftwareComponentRef component);

    TVKSoftwareComponentRef softwareComponent() const override { return softwareComponent_; }
    QImage icon() const override { return softwareComponent_->icon(); }
    QString title() const override { return softwareComponent_->title(); }
    // "Version: <version>".
    QString version() const override;
    // "<size> <requirement>" with a known size, else the requirement alone.
    QString sizeInfo() const override;
    QString itemDescription() const override { return softwareComponent_->componentDescription(); }
    // "Status: <Update available | Up to date | Not Installed | empty>".
    QString installationInfo() const override;
    bool isSelectionEnabled() const override;
    bool isSelected() const override { return selected_; }
    void setSelected(bool selected) override;

    // "<version line>\n<size line>" (shown with tight line spacing).
    QString componentInfo() const;
    QString size() const;
    // "Required" or "Recommended".
    QString requirement() const;
    bool hasSizeInfo() const { return softwareComponent_->size() != 0; }

private:
    bool isMissingOrOutdated() const;

    const TVKSoftwareComponentRef softwareComponent_;
    bool selected_ = false;
};

} // namespace pravon
