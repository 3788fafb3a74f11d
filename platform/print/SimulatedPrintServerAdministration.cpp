/*
 * Plays a print server in memory, keeping scripted statuses, the expected credentials, the call
 * records and the queue list under one lock. A change is recorded first, so refused calls show up
 * too, then passes the credentials check, and only then meets a scripted status or alters the
 * queue list. The lock is not recursive and is released before credentials are asked for, so the
 * block may itself use this object.
 */
#include "platform/print/SimulatedPrintServerAdministration.h"

#include <QFile>

namespace pravon {

void SimulatedPrintServerAdministration::setStatusForQueue(const QString &queueName, int status) {
    std::lock_guard guard(lock_);
    statuses_.insert(queueName, status);
}

void SimulatedPrintServerAdministration::setRequiredCredentials(Credentials credentials) {
    std::lock_guard guard(lock_);
    required_ = std::move(credentials);
}

std::vector<SimulatedPrintServerAdministration::AddCall> SimulatedPrintServerAdministration::addCalls() const {
    std::lock_guard guard(lock_);
    return addCalls_;
}

QStringList SimulatedPrintServerAdministration::deleteCalls() const {
    std::lock_guard guard(lock_);
    return deleteCalls_;
}

QStringList SimulatedPrintServerAdministration::queues() const {
    std::lock_guard guard(lock_);
    return queues_;
}

int SimulatedPrintServerAdministration::credentialRequests() const {
    std::lock_guard guard(lock_);
    return credentialRequests_;
}

bool SimulatedPrintServerAdministration::authenticate(const CredentialsBlock &credentials) {
    Credentials required;
    {
        std::lock_guard guard(lock_);
        // A copy, so one call is held to the same credentials throughout, even if a test changes
        // them meanwhile.
        required = required_;
    }
    if (!required)
        return true;
    // Ends only with the expected pair or with no answer. Each demand counts, including the one
    // that gives up: two wrong answers and a right one make 3. A missing block counts as giving
    // up.
    for (;;) {
        {
            std::lock_guard guard(lock_);
            ++credentialRequests_;
        }
        const Credentials answer = credentials ? credentials() : std::nullopt;
        if (!answer)
            return false;
        if (*answer == *required)
            return true;
    }
}

int SimulatedPrintServerAdministration::addModifyQueue(const PrintServerQueueSettings &settings,
                                                       const QString &ppdPath, const CredentialsBlock &credentials) {
    AddCall call{settings, ppdPath, std::nullopt};
    // Read now, since the caller may remove the file after the call; ppd stays unset if it cannot
    // be opened.
    QFile file(ppdPath);
    if (file.open(QIODevice::ReadOnly))
        call.ppd = file.readAll();
    // "/printers/Office" gives "Office"; a path ending in a slash gives an empty name.
    const QString name = settings.printerURI.path().section(QLatin1Char('/'), -1);
    {
        std::lock_guard guard(lock_);
        addCalls_.push_back(call);
    }
    if (!authenticate(credentials))
        return StatusNotAuthorized;
    std::lock_guard guard(lock_);
    // A scripted status comes before the checks below and leaves the queue list alone, even when
    // it is StatusOk.
    if (statuses_.contains(name))
        return statuses_.value(name);
    if (name.isEmpty() || settings.deviceURI.isEmpty())
        return StatusNotPossible;
    // Adding a known queue again counts as a change, so a name is listed once.
    if (!queues_.contains(name))
        queues_.append(name);
    return StatusOk;
}

int SimulatedPrintServerAdministration::deleteQueue(const QString &queueName, const CredentialsBlock &credentials) {
    {
        std::lock_guard guard(lock_);
        deleteCalls_.append(queueName);
    }
    // Unlike in addModifyQueue, an empty name is refused before credentials are asked for or a
    // scripted status is looked up.
    if (queueName.isEmpty())
        return StatusNotPossible;
    if (!authenticate(credentials))
        return StatusNotAuthorized;
    std::lock_guard guard(lock_);
    if (statuses_.contains(queueName))
        return statuses_.value(queueName);
    // client-error-not-found, as the print server answers for a queue it does not have.
    return queues_.removeAll(queueName) > 0 ? StatusOk : 0x0406;
}

} // namespace pravon
