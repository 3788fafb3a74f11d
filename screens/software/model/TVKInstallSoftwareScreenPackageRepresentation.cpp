/*
 * Turns one software component into the texts and the tick of a list row. The tick is decided
 * once, in the constructor, and afterwards changes only through setSelected(). The texts and
 * isSelectionEnabled() ask the component anew at each call, so they follow its state while the
 * tick does not.
 */
#include "screens/software/model/TVKInstallSoftwareScreenPackageRepresentation.h"

#include "base/core/TVKLocalized.h"
#include "base/core/TVKNumberFormattingAdditions.h"

namespace pravon {

// The place where null is caught: the constructor and the other methods use the component without
// a test.
std::shared_ptr<TVKInstallSoftwareScreenPackageRepresentation>
TVKInstallSoftwareScreenPackageRepresentation::representationForSoftwareComponent(
    TVKSoftwareComponentRef component) {
    if (!component)
        return nullptr;
    return std::make_shared<TVKInstallSoftwareScreenPackageRepresentation>(std::move(component));
}

TVKInstallSoftwareScreenPackageRepresentation::TVKInstallSoftwareScreenPackageRepresentation(
    TVKSoftwareComponentRef component)
    : softwareComponent_(std::move(component)) {
    // An optional component that is outdated starts ticked and can be unticked. A required one
    // that is up to date starts unticked and can be ticked.
    const TVKSolutionType type = softwareComponent_->solutionType();
    selected_ = (type == TVKSolutionType::EssentialRequired || type == TVKSolutionType::EssentialOptional) &&
                isMissingOrOutdated();
}

bool TVKInstallSoftwareScreenPackageRepresentation::isMissingOrOutdated() const {
    const TVKComponentState state = softwareComponent_->state();
    return state == TVKComponentState::NotInstalled || state == TVKComponentState::Outdated;
}

// Tells the view whether to offer the tick; setSelected() does not ask it, so a caller that sets
// the tick itself must check first.
bool TVKInstallSoftwareScreenPackageRepresentation::isSelectionEnabled() const {
    return !(softwareComponent_->solutionType() == TVKSolutionType::EssentialRequired &&
             isMissingOrOutdated());
}

// An unchanged value emits nothing, which keeps a view that writes the tick back on
// selectedChanged from looping.
void TVKInstallSoftwareScreenPackageRepresentation::setSelected(bool selected) {
    if (selected_ == selected)
        return;
    selected_ = selected;
    emit selectedChanged(selected);
}

QString TVKInstallSoftwareScreenPackageRepresentation::version() const {
    return localized(TVKTextKey{QStringLiteral("Version: %@")}, softwareComponent_->version());
}

QString TVKInstallSoftwareScreenPackageRepresentation::size() const {
    return TVKNumberFormattingAdditions::com_qz_tarvik_humanReadableFileSizeStringValue(
        QVariant::fromValue<quint64>(softwareComponent_->size()));
}

// Every type other than EssentialRequired reads "Recommended", not only EssentialOptional.
QString TVKInstallSoftwareScreenPackageRepresentation::requirement() const {
    return softwareComponent_->solutionType() == TVKSolutionType::EssentialRequired
               ? localized(TVKTextKey{QStringLiteral("Required")})
               : localized(TVKTextKey{QStringLiteral("Recommended")});
}

// A size of 0 counts as unknown and is left out, rather than shown as a size of zero.
QString TVKInstallSoftwareScreenPackageRepresentation::sizeInfo() const {
    return hasSizeInfo() ? QStringLiteral("%1 %2").arg(size(), requirement()) : requirement();
}

QString TVKInstallSoftwareScreenPackageRepresentation::componentInfo() const {
    return version() + QLatin1Char('\n') + sizeInfo();
}

QString TVKInstallSoftwareScreenPackageRepresentation::installationInfo() const {
    QString status;
    switch (softwareComponent_->state()) {
    case TVKComponentState::Outdated:
        status = localized(TVKTextKey{QStringLiteral("Update available")});
        break;
    case TVKComponentState::UpToDate:
        status = localized(TVKTextKey{QStringLiteral("Up to date")});
        break;
    case TVKComponentState::NotInstalled:
        status = localized(TVKTextKey{QStringLiteral("Not Installed")});
        break;
    default:
        status = localized(TVKTextKey{QString()});
        break;
    }
    return localized(TVKTextKey{QStringLiteral("Status: %@")}, status);
}

} // namespace pravon
