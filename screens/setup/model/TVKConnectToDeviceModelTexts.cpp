// The connect screen model's words: its texts, alerts and the print server's failures in
// sentences (the decisions are TVKConnectToDeviceModel.cpp).
#include "screens/setup/model/TVKConnectToDeviceModel.h"

#include "base/core/TVKLocalized.h"
#include "printqueues/creator/TVKDeviceQueueProcessor.h"
#include "screens/setup/model/TVKPrintServerWords.h"

namespace pravon {

// devicePrints separates a device that prints from one that is set up for scanning alone;
// screenDescription() takes the same flag, so both calls must get the same value for the title and
// the line under it to agree.
QString TVKConnectToDeviceModel::screenTitle(bool devicePrints) {
    return devicePrints ? localized(QStringLiteral("Add and Verify Your Device"))
                        : localized(QStringLiteral("Enable Scanning"));
}

QString TVKConnectToDeviceModel::screenDescription(bool devicePrints) {
    return devicePrints ? localized(QStringLiteral("Follow these steps to prepare the device for work."))
                        : localized(QStringLiteral("Follow these steps to prepare for scanning."));
}

// The sentence about a complete setup is kept for the case where neither a setup manager nor
// another screen follows; otherwise the title claims only that printing works.
QString TVKConnectToDeviceModel::testPageTitle(bool hasSetupManagerOrNextScreen) {
    return hasSetupManagerOrNextScreen ? localized(QStringLiteral("Printing is enabled"))
                                       : localized(QStringLiteral("Your QZ product setup is complete"));
}

// Reads processorState as a set of bits and returns one sentence for it. Zero gives a null string,
// so a caller can tell that there is no progress to show; any other value gives some text, even
// when neither tested bit is set.
QString TVKConnectToDeviceModel::progressMessage(qint64 processorState) {
    if (processorState == 0)
        return {};
    // The order of the tests decides when both bits are set: 0xA0 holds 0x20 and 0x80 and gives
    // the gathering text, 0x80 alone gives the queue text, and 0x01 falls through to the general
    // one.
    if (processorState & 0x20)
        return localized(QStringLiteral("Gathering device information..."));
    if (processorState & 0x80)
        return localized(QStringLiteral("Creating the printer queue..."));
    return localized(QStringLiteral("Setting up the device..."));
}

// These words are fixed identifiers and do not go through localized(), so they stay the same in
// every language. Each origin other than TVKDriverOriginQZ is reported as NonQZ.
QString TVKConnectToDeviceModel::queueUsageAction(TVKDriverOrigin driverOrigin, bool userRequestedNewQueue) {
    if (driverOrigin == TVKDriverOriginQZ)
        return userRequestedNewQueue ? QStringLiteral("QZPrintQueueDidCreate")
                                     : QStringLiteral("QZPrintQueueDidAccept");
    return userRequestedNewQueue ? QStringLiteral("NonQZPrintQueueDidCreate")
                                 : QStringLiteral("NonQZPrintQueueDidAccept");
}

TVKConnectToDeviceModel::CreationAlert
TVKConnectToDeviceModel::creationFailureAlert(const std::optional<TVKPrintQueueFailure> &failure) {
    // An absent failure means that nothing went wrong, and None leads alertText() to an empty
    // text.
    if (!failure)
        return CreationAlert::None;
    switch (failure->kind) {
    case TVKPrintQueueFailureKind::NoDriver:
        return CreationAlert::SoftwareInstalledImproper;
    case TVKPrintQueueFailureKind::NotAuthorized:
        // The server still refused after the credentials asked for (the IPP layer gives up after
        // a few wrong ones): the name or password, not the cables, is what is wrong.
        return CreationAlert::CredentialsNotAccepted;
    case TVKPrintQueueFailureKind::DeviceUnreachable:
        return CreationAlert::ProblemsWithConnection;
    // The three print server kinds share one alert. What sets them apart is told later, when
    // alertText() hands the failure itself to printServerReason(), so the caller has to keep the
    // failure along with the alert.
    case TVKPrintQueueFailureKind::PrintServerUnreachable:
    case TVKPrintQueueFailureKind::PrintServerRefused:
    case TVKPrintQueueFailureKind::PrintServerForbidden:
        return CreationAlert::PrintServerProblem;
    }
    // A kind that no case names is shown as a connection problem, so a failure that is present
    // does not end as None.
    return CreationAlert::ProblemsWithConnection;
}

// Turns the processor's error into a failure first and leaves the choice to the other overload, so
// both entries follow one table.
TVKConnectToDeviceModel::CreationAlert TVKConnectToDeviceModel::creationFailureAlert(const Error &processorError) {
    return creationFailureAlert(TVKDeviceQueueProcessor::failureForError(processorError));
}

// The alert picks the text; the failure is read for PrintServerProblem alone and may be empty for
// the rest. None, like a value without a case, ends in an AlertText with nothing filled in.
TVKConnectToDeviceModel::AlertText TVKConnectToDeviceModel::alertText(CreationAlert alert,
                                                                      const std::optional<TVKPrintQueueFailure> &failure) {
    switch (alert) {
    case CreationAlert::None:
        break;
    case CreationAlert::ProblemsWithConnection:
        return {localized(QStringLiteral("Unable to communicate with the device.")),
                localized(
                    QStringLiteral("Make sure all device cables are securely connected, or that the wireless "
                                   "connection is working properly, and then try again."))};
    case CreationAlert::SoftwareInstalledImproper:
        return {
            localized(QStringLiteral("Cannot configure the device software.")),
            localized(QStringLiteral("Go back to the previous step and try to install the software again."))};
    case CreationAlert::CredentialsNotAccepted:
        return {
            localized(QStringLiteral("The administrator name or password was not accepted.")),
            localized(QStringLiteral("Enter the name and password of an administrator of this computer, and "
                                     "then try again."))};
    case CreationAlert::PrintServerProblem: {
        // Used only when the caller gives the alert without a failure: the reason is then the one
        // for a default-built failure.
        TVKPrintQueueFailure unreachable;
        return {localized(QStringLiteral("Unable to set up the print queue on this computer.")),
                printServerReason(failure.value_or(unreachable)) + QLatin1Char(' ') +
                    localized(QStringLiteral("Then try again."))};
    }
    }
    return {};
}

namespace {

// The operating system's words for a connection that failed (its POSIX error), or none.
QString connectionWords(const Error &error) {
    // Starts with the error itself and follows its underlying errors, looking at no more than
    // eight, so even a chain that leads back to itself ends. An error of another domain that wraps
    // a POSIX one gives the POSIX description; a POSIX error with an empty description is passed
    // over and the search goes deeper.
    std::optional<Error> cause = error;
    for (int depth = 0; cause && depth < 8; ++depth, cause = cause->underlyingError())
        if (cause->domain == POSIXError::domain() && !cause->localizedDescription().isEmpty())
            return cause->localizedDescription();
    return {};
}

} // namespace

// Builds one or more full sentences that callers extend with a space and their own closing
// request. An empty result is part of the contract: it means that the kind is not about a print
// server, and the queue messages below test for it.
QString TVKConnectToDeviceModel::printServerReason(const TVKPrintQueueFailure &failure) {
    // Whose print server: this computer's, or that of the computer that shares the printer.
    const bool sharing = failure.subject == TVKPrintQueueFailureSubject::SharingComputer;
    // Matters only for a refusal and for a server that does not answer. The other kinds use the
    // same words for driver files as for this computer's queues.
    const bool driverFiles = failure.subject == TVKPrintQueueFailureSubject::DriverFiles;
    // Added only to the unreachable sentences. Its "it" and "that computer" refer back to the
    // service or computer named just before, so it cannot stand alone.
    const QString runIt = sharing ? localized(QStringLiteral("Make sure that computer is turned on and shares the "
                                                             "printer."))
                                  : localized(QStringLiteral("Make sure it is running."));
    switch (failure.kind) {
    // creationFailureAlert() gives this kind an alert of its own about credentials, so these words
    // serve the messages about reading queues instead.
    case TVKPrintQueueFailureKind::NotAuthorized:
        return sharing ? localized(QStringLiteral("The printing service of the computer that shares this printer "
                                                  "asks for a name and password."))
                       : localized(QStringLiteral("The printing service of this computer asks for a name and "
                                                  "password to list its print queues."));
    case TVKPrintQueueFailureKind::PrintServerForbidden:
        return sharing ? localized(QStringLiteral("The printing service of the computer that shares this printer "
                                                  "does not allow the printer's driver to be read."))
                       : localized(QStringLiteral("The printing service of this computer does not allow its print "
                                                  "queues to be listed or changed."));
    case TVKPrintQueueFailureKind::PrintServerRefused: {
        // A server that answers is running: its status says what is wrong.
        const QString refusal = TVKPrintServerWords::refusal(failure.refusal, failure.refusalKeyword);
        const QString advice = TVKPrintServerWords::advice(failure.refusal);
        QString said = sharing ? localized(QStringLiteral("The printing service of the computer that shares this "
                                                          "printer turned the request away."))
                       : driverFiles ? localized(QStringLiteral("The printing service of this computer turned "
                                                                "away the request for a print queue's driver file."))
                                     : localized(QStringLiteral("The printing service of this computer turned the "
                                                                "request away."));
        // Either part may be empty and is then left out with its space, so no double or trailing
        // space appears. With no refusal words but some advice, the result is the opening
        // sentence, one space and the advice.
        for (const QString &part : {refusal, advice})
            if (!part.isEmpty())
                said += QLatin1Char(' ') + part;
        return said;
    }
    case TVKPrintQueueFailureKind::PrintServerUnreachable: {
        // With words such as "Connection refused" the local case reads "The printing service of
        // this computer does not answer (Connection refused). Make sure it is running." Without
        // words the variant with no brackets is taken, since filling %@ with nothing would leave
        // an empty pair.
        const QString words = connectionWords(failure.error);
        QString said;
        if (sharing)
            said = words.isEmpty() ? localized(QStringLiteral("The computer that shares this printer does not answer."))
                                   : localized(QStringLiteral("The computer that shares this printer does not "
                                                              "answer (%@)."),
                                               words);
        else if (driverFiles)
            said = words.isEmpty() ? localized(QStringLiteral("The printing service of this computer does not "
                                                              "answer for the driver files of its print queues."))
                                   : localized(QStringLiteral("The printing service of this computer does not "
                                                              "answer for the driver files of its print queues "
                                                              "(%@)."),
                                               words);
        else
            said = words.isEmpty() ? localized(QStringLiteral("The printing service of this computer does not "
                                                              "answer."))
                                   : localized(QStringLiteral("The printing service of this computer does not "
                                                              "answer (%@)."),
                                               words);
        return said + QLatin1Char(' ') + runIt;
    }
    // These two kinds concern the device and its software, not a print server, so they fall to the
    // empty result.
    case TVKPrintQueueFailureKind::DeviceUnreachable:
    case TVKPrintQueueFailureKind::NoDriver:
        break;
    }
    return {};
}

// Makes a single string for a place with a Retry button: a headline, a line break, then the reason
// and the request to click. queueChoiceFailureText() below gives the same reason as a two-part
// alert.
QString TVKConnectToDeviceModel::queueSearchFailureMessage(const TVKPrintQueueFailure &failure) {
    QString reason = printServerReason(failure);
    // A kind without a print server sentence, such as NoDriver, borrows the reason of a
    // default-built failure.
    if (reason.isEmpty())
        reason = printServerReason(TVKPrintQueueFailure());
    // The headline still follows the subject of the failure passed in, even when the reason above
    // was borrowed.
    const QString headline = failure.subject == TVKPrintQueueFailureSubject::DriverFiles
                                 ? localized(QStringLiteral("Unable to read the driver files of the print queues "
                                                            "of this computer."))
                                 : localized(QStringLiteral("Unable to read the print queues of this computer."));
    return headline + QLatin1Char('\n') + reason + QLatin1Char(' ') + localized(QStringLiteral("Then click Retry."));
}

// The headline here is the same for every subject, driver files included; only the reason tells
// them apart.
TVKConnectToDeviceModel::AlertText TVKConnectToDeviceModel::queueChoiceFailureText(const TVKPrintQueueFailure &failure) {
    QString reason = printServerReason(failure);
    if (reason.isEmpty())
        reason = printServerReason(TVKPrintQueueFailure());
    return {localized(QStringLiteral("Unable to read the print queues of this computer.")),
            reason + QLatin1Char(' ') + localized(QStringLiteral("Then try again."))};
}

// Adds the names of the queues left behind to an alert that is already worded. The text comes by
// value, so the caller's copy is untouched. With made false and an empty list it is returned as it
// came.
TVKConnectToDeviceModel::AlertText TVKConnectToDeviceModel::withQueuesLeft(AlertText text, bool made,
                                                                         const QStringList &left) {
    const QString names = left.join(QStringLiteral(", "));
    // The list is not checked on this branch, so made should be true only when there are names to
    // give. The headline is replaced because the new queue does exist.
    if (made) {
        text.message = localized(QStringLiteral("The new print queue was made, but old print queues are left."));
        // For the names A and B this reads "These print queues could not be removed: A, B." and
        // then the earlier information, which stays last so that its closing request still ends
        // the alert.
        text.information = localized(QStringLiteral("These print queues could not be removed: %@."), names) +
                           QLatin1Char(' ') + text.information;
        return text;
    }
    // Without a new queue the alert's own headline still holds, so the names go after the existing
    // information.
    if (!left.isEmpty())
        text.information += QLatin1Char(' ') + localized(QStringLiteral("The switch did not happen: the device keeps "
                                                                       "its print queues %@."),
                                                        names);
    return text;
}

QString TVKConnectToDeviceModel::searchingText() {
    return localized(QStringLiteral("Looking for the device's print queue..."));
}

QString TVKConnectToDeviceModel::choosingText() {
    return localized(QStringLiteral("Reading the print queues of this computer..."));
}

} // namespace pravon
