/*
 * Gives screens the window services, first screens and URL opening from the supplied parts, with a
 * working fallback or null where a part is missing.
 */
#include "screens/context/view/TVKScreenContext.h"

namespace pravon {

TVKScreenContext::TVKScreenContext(TVKModelContext &models, Parts parts) : models_(models), parts_(std::move(parts)) {}

ITVKMainWindowManagement &TVKScreenContext::windowServices() const {
    // The fallback is a member, so the returned reference stays valid as long as the context; it
    // is mutable because this const method hands it out non-const.
    return parts_.windowServices ? *parts_.windowServices : noWindowServices_;
}

TVKNavigationChildControllerPtr TVKScreenContext::makeFirstScreen(TVKScreenFamily family) const {
    // Any family other than Setup and Software takes the web-setup maker.
    const auto &maker = family == TVKScreenFamily::Setup      ? parts_.makeSetupFirstScreen
                        : family == TVKScreenFamily::Software ? parts_.makeSoftwareFirstScreen
                                                              : parts_.makeWebSetupFirstScreen;
    return maker ? maker(*this) : nullptr;
}

void TVKScreenContext::openURL(const QUrl &url, std::function<void(const QString &reason)> failed) const {
    // Without an opener, failed runs before this call returns.
    if (parts_.openURL)
        parts_.openURL(url, std::move(failed));
    else if (failed)
        failed(QStringLiteral("nothing opens URLs here"));
}

} // namespace pravon
