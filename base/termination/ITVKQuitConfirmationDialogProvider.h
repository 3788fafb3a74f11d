// The one part that is asked to confirm a quit instead of quitting at once (the web-setup frame).
// It shows its confirmation and quits the application itself when the user confirms. The
// termination manager does not own it; a provider removes itself before it goes away.
// Main thread only.
#pragma once

namespace pravon {

class TVKAppTerminationManager;

class ITVKQuitConfirmationDialogProvider {
public:
    virtual ~ITVKQuitConfirmationDialogProvider() = default;
    virtual void terminationManagerDidRequestQuitConfirmationDialogPresenting(TVKAppTerminationManager *manager) = 0;
};

} // namespace pravon
