#include "screens/websetup/model/TVKLocalSetupTaskModel.h"

#include "base/core/TVKLocalized.h"

namespace pravon {

bool TVKLocalSetupTaskModel::canContinue(const State &state) {
    return state.controllerCanComplete && !state.displayingProgressRequested && !state.waitingForNextView &&
           !state.transitionInProgress;
}

bool TVKLocalSetupTaskModel::canGoBack(const State &state) {
    if (state.transitionInProgress)
        return false;
    if (state.waitingForNextView)
        return state.displayingProgressRequested;
    if (state.taskResolved)
        return state.controllerCanReturn || state.hasProgressHandler || state.displayingProgressRequested;
    return true;
}

TVKLocalSetupTaskModel::BackAction TVKLocalSetupTaskModel::backAction(const State &state) {
    if (!state.taskResolved)
        return BackAction::NotHandled;
    if (state.displayingProgressRequested)
        return BackAction::EndRequestedProgress;
    if (!state.hasTaskView)
        return BackAction::NoTaskView;
    return BackAction::ReturnInTask;
}

bool TVKLocalSetupTaskModel::isDeviceUnreachable(const Error &error) {
    return error.domain == KytoError::Domain && error.code == 8;
}

TVKLocalSetupTaskModel::ResolveOutcome
TVKLocalSetupTaskModel::resolveOutcome(bool hasController, const std::optional<Error> &error) {
    if (hasController)
        return ResolveOutcome::StartTask;
    if (error && isDeviceUnreachable(*error))
        return ResolveOutcome::OfferRetry;
    return ResolveOutcome::Skip;
}

TVKLocalSetupTaskModel::CompletionStep TVKLocalSetupTaskModel::completionStep(int status) {
    switch (status) {
    case IKytoTaskController::Completed:
        return CompletionStep::PushNext;
    case IKytoTaskController::Returned:
    case IKytoTaskController::Cancelled:
        return CompletionStep::Pop;
    default:
        return CompletionStep::Stay;
    }
}

QString TVKLocalSetupTaskModel::communicationErrorDescription() {
    return localized(QStringLiteral("Unable to communicate with the device."));
}

QString TVKLocalSetupTaskModel::communicationErrorRecoverySuggestion() {
    const QStringList lines = {
        localized(
            QStringLiteral("To connect the device, complete the following steps. After you complete each "
                           "step, click ")) +
            QLatin1Char('"') + tryAgainTitle() + QStringLiteral("\"."),
        QStringLiteral(" "),
        localized(QStringLiteral(
            "1. Make sure all cables are securely connected or that the wireless connection is "
            "working properly.")),
        QString(),
        localized(QStringLiteral("2. Turn the device off, and then turn it on again")),
    };
    return lines.join(QLatin1Char('\n'));
}

QString TVKLocalSetupTaskModel::tryAgainTitle() {
    return localized(QStringLiteral("Try Again"));
}
QString TVKLocalSetupTaskModel::cancelTitle() {
    return localized(QStringLiteral("Cancel"));
}
QString TVKLocalSetupTaskModel::unknownErrorDescription() {
    return localized(QStringLiteral("The operation couldn't be completed."));
}
QString TVKLocalSetupTaskModel::okTitle() {
    return localized(QStringLiteral("OK"));
}
QString TVKLocalSetupTaskModel::loadingText() {
    return localized(QStringLiteral("Loading..."));
}

KytoError TVKLocalSetupTaskModel::communicationError(const Error &source, bool canRetry) {
    KytoError result;
    result.error = Error(KytoError::Domain, source.code,
                         {{Error::LocalizedDescriptionKey, communicationErrorDescription()},
                          {KytoError::RecoverySuggestionKey, communicationErrorRecoverySuggestion()}});
    result.error.setUnderlyingError(source);
    result.recoveryOptions =
        canRetry ? QStringList{tryAgainTitle(), cancelTitle()} : QStringList{cancelTitle()};
    return result;
}

} // namespace pravon
