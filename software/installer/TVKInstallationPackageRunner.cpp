/*
 * Runs one installation session: it starts a separate installer tool, waits until the tool reports
 * ready on a socket channel, hands it the list of packages and passes its messages on to
 * delegates. Control goes from startInstallationScript() to the ready block, then through
 * runInstallation() and a chain of signature checks to the sending of the list; from there the
 * output reader's and the privileged runner's callbacks drive it. The flags running_, busy_ and
 * listSent_ and the waiting readyBlock_ hold the stage of the session and decide what a call or an
 * error does. Success, failure and stop all end in cleanupResources(), which empties the package
 * list, so packages are added anew for another session.
 */
#include "software/installer/TVKInstallationPackageRunner.h"

#include "base/logging/TVKLog.h"
#include "software/installer/TVKIPCMessageSender.h"
#include "software/installer/TVKInstallationPackageRunnerDelegate.h"
#include "software/installer/TVKInstallerChannel.h"
#include "software/installer/TVKInstallerOutputReader.h"
#include "software/installer/TVKPrivilegedRunner.h"
#include "software/tools/TVKDetachedSignature.h"
#include "software/tools/TVKPackageSignatureChecker.h"
#include "software/tools/TVKProgramSignature.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <unistd.h>
#include <utility>

namespace pravon {

TVKInstallationPackageRunner::TVKInstallationPackageRunner(Configuration configuration, QObject *parent)
    : QObject(parent), configuration_(std::move(configuration)) {}

// The reader, the runner and the checker are children of this object and are destroyed only after
// its own members are gone, so they are detached here, while the members still exist. A ready
// block still waiting is dropped without being called, and no delegate hears of the end.
TVKInstallationPackageRunner::~TVKInstallationPackageRunner() {
    readyBlock_ = nullptr;
    if (outputReader_) {
        outputReader_->setDelegate(nullptr);
        outputReader_->close();
    }
    if (privilegedRunner_)
        privilegedRunner_->setDelegate(nullptr);
    if (signatureChecker_)
        signatureChecker_->cancel();
    if (replyPort_)
        replyPort_->close();
}

Error TVKInstallationPackageRunner::installerError(const QString &description, const std::optional<Error> &underlying) {
    return Error::make(ErrorDomain, InstallerError, description, underlying);
}

// A call while a session is on is ignored and its block is never called. Otherwise the block is
// called once the start marker has been sent, or with an error when the start fails; packages
// already added survive a successful start, but not a failed one.
void TVKInstallationPackageRunner::startInstallationScript(ReadyBlock ready) {
    if (privilegedRunner_ || running_)
        return;
    readyBlock_ = std::move(ready);
    running_ = true;
    listSent_ = false;
    // cleanupResources() leaves the reply port of the last session in place, so it is closed here
    // before the new tool brings its own.
    if (replyPort_)
        replyPort_->close();
    replyPort_.reset();
    // Stays set until the tool's ready message, which keeps stop() and the sending of the list
    // from acting before there is a port to send on.
    busy_ = true;
    // The same marker goes out twice, in the answer to the ready message and again with the
    // package list, so it must not change within a session.
    startMarker_ = TVKInstallerChannel::makeStartMarker();
    const QString serviceName = TVKInstallerChannel::makeServiceName(configuration_.bundleIdentifier);
    const Result<QString> path = TVKInstallerChannel::socketPathForServiceName(serviceName);
    // Failures found before the tool runs are put off to the next turn of the event loop, so the
    // block is not called from inside this method. Meanwhile running_ stays true and a second
    // start is refused. With `this` as the timer's context, nothing fires once the runner is
    // destroyed.
    auto failLater = [this](const Error &error) {
        QTimer::singleShot(0, this, [this, error] { failStart(error); });
    };
    if (!path) {
        failLater(installerError(QStringLiteral("No folder for the installer channel"), path.error()));
        return;
    }
    communicationPortName_ = path.value();

    // The tool is started only when it carries our own signature.
    const Result<QString> origin = TVKProgramSignature::verify(
        configuration_.pakrunPath, configuration_.trust, configuration_.signingOrigin);
    if (!origin) {
        // The cause is nested: the outer error has this class's domain with the same text, and the
        // privileged runner's error and the verifier's own reason lie beneath it.
        const Error script = Error::make(TVKPrivilegedRunner::ErrorDomain, TVKPrivilegedRunner::Failed,
                                         QStringLiteral("The installer tool's signature is not accepted"), origin.error());
        failLater(installerError(script.localizedDescription(), script));
        return;
    }

    std::unique_ptr<TVKInstallerOutputReader> reader = TVKInstallerOutputReader::outputReaderRegisteredWithName(communicationPortName_);
    if (!reader) {
        failLater(installerError(QStringLiteral("Cannot open the installer channel")));
        return;
    }
    // Ownership passes from the unique_ptr to the Qt parent, because cleanupResources() later
    // disposes of the reader with deleteLater().
    outputReader_ = reader.release();
    outputReader_->setParent(this);
    outputReader_->setDelegate(this);

    const QStringList arguments {QString::number(QCoreApplication::applicationPid()), communicationPortName_,
                                 configuration_.signingOrigin};
    privilegedRunner_ = new TVKPrivilegedRunner(configuration_.pakrunPath, arguments, configuration_.elevation, this);
    privilegedRunner_->setDelegate(this);

    // Only the Pakrun process this runner started may speak on the channel.
    const QPointer<TVKPrivilegedRunner> runner(privilegedRunner_);
    // A peer's executable is a path with links resolved, so the expected path is resolved too;
    // otherwise a tool configured through a symbolic link would fail the comparison below.
    const QString expectedExecutable = QFileInfo(configuration_.pakrunPath).canonicalFilePath();
    outputReader_->setPeerCheck([runner, expectedExecutable](const TVKIPCPeerIdentity &peer) {
        const std::optional<TVKIPCPeerIdentity> child = runner ? runner->processIdentity() : std::nullopt;
        // The process id alone is not enough: if the tool ended and its id went to another
        // process, that process would match the id but not the start time. With no known child, or
        // once the runner object is gone, every peer is refused.
        if (!child || peer.pid != child->pid || peer.startTime != child->startTime)
            return false;
        // The tool runs either as this user or, when elevated, as root (user 0).
        if (peer.uid != ::getuid() && peer.uid != 0)
            return false;
        // Another user's executable cannot be read; the process id and start time name it.
        return peer.executable.isEmpty() || peer.executable == expectedExecutable;
    });
    // The order matters: the peer check is set before the channel opens, and the channel opens
    // before the process that is to speak on it starts.
    outputReader_->open();
    privilegedRunner_->run();

    readyTimer_ = new QTimer(this);
    readyTimer_->setSingleShot(true);
    connect(readyTimer_, &QTimer::timeout, this, [this] {
        // An empty block means that the start has already been decided, so a late time-out does
        // nothing.
        if (!readyBlock_)
            return;
        TVKLog(LogLevel::Error, "[TVKInstallationPackageRunner] - The installer tool did not become ready in time");
        // Ended explicitly, because cleanupResources(), reached through failStart(), only lets go
        // of a running tool and waits for it to end by itself.
        if (privilegedRunner_)
            privilegedRunner_->terminate();
        failStart(installerError(QStringLiteral("The installer tool did not become ready in time")));
    });
    readyTimer_->start(configuration_.readyTimeLimit);
}

// Returns false, and adds nothing, for an empty or missing path or one holding the list separator.
// Paths are compared as text: adding the same one twice keeps one entry, while "a" and "./a" count
// as two. A later delegate replaces the earlier one for that path, and a null delegate leaves it
// in place. Delegates are held weakly, so the caller must keep them alive.
bool TVKInstallationPackageRunner::addInstallationTask(const QString &packagePath,
                                                       const std::shared_ptr<TVKInstallationPackageRunnerDelegate> &delegate) {
    if (packagePath.isEmpty() || !QFileInfo::exists(packagePath))
        return false;
    // The packages travel as one text joined by this separator, in which such a path could not be
    // told from several entries.
    if (packagePath.contains(TVKInstallerChannel::PackageSeparator)) {
        TVKLog(LogLevel::Error, "[TVKInstallationPackageRunner] - The package path %@ holds the list separator",
               packagePath);
        return false;
    }
    if (!packages_.contains(packagePath))
        packages_.append(packagePath);
    if (delegate)
        delegates_[packagePath] = delegate;
    return true;
}

// Needs a session whose ready block has reported success: verifyNextPackage() sends nothing while
// busy_ is set or without a runner. With no packages it does nothing and tells nobody.
void TVKInstallationPackageRunner::runInstallation() {
    if (packages_.isEmpty())
        return;
    verificationQueue_ = packages_;
    startedPackages_.clear();
    verifyNextPackage();
}

// Handles the head of the queue and is called again by the checker's completion, so checks run one
// after another. With a and b queued, a is checked, then b, and the third call finds the queue
// empty and sends the list. The first package to fail ends the whole session, not just its own
// installation.
void TVKInstallationPackageRunner::verifyNextPackage() {
    if (verificationQueue_.isEmpty()) {
        // busy_ is set again once the list is on its way, so a further call in the same session
        // does not send it twice.
        if (busy_ || !privilegedRunner_)
            return;
        currentPackage_.clear();
        // Pakrun takes packages only from below the private folder named here, where they were
        // downloaded.
        const Result<QString> folder = TVKInstallerChannel::privateFolder();
        // The folder stands in the same separated text as the packages, so it must not hold the
        // separator either. In that case the error has no underlying cause, since the lookup
        // itself succeeded.
        if (!folder || folder.value().contains(TVKInstallerChannel::PackageSeparator)) {
            reportError(installerError(QStringLiteral("No private folder to hand the packages over from"),
                                       folder ? std::nullopt : std::optional<Error>(folder.error())));
            return;
        }
        const QString text = TVKInstallerChannel::packageListText(startMarker_, folder.value(), packages_);
        // Both are set before sending: from here stop() has no effect, and cleanupResources()
        // sends no stop message, even when the sending fails.
        busy_ = true;
        listSent_ = true;
        if (!sendMessageToRunner(TVKInstallerMessagePackageList, text.toUtf8()))
            reportError(installerError(QStringLiteral("Cannot send the package list to the installer tool")));
        return;
    }
    const QString path = verificationQueue_.first();
    auto *checker = new TVKPackageSignatureChecker(path, configuration_.signingOrigin, configuration_.trust, this);
    signatureChecker_ = checker;
    checker->checkSignatureWithCompletion([this, checker, path](bool verdict) {
        const std::optional<Error> rejection = checker->rejection();
        // Deletion is deferred because this completion belongs to the checker and may still be
        // running inside it.
        checker->deleteLater();
        // Forgotten before the verdict is acted on, since reportError() reaches
        // cleanupResources(), which would otherwise cancel this finished checker. The comparison
        // keeps a newer checker from being forgotten instead.
        if (signatureChecker_ == checker)
            signatureChecker_ = nullptr;
        if (!verdict) {
            reportError(installerError(QStringLiteral("The package %1 failed its signature check").arg(path), rejection));
            return;
        }
        verificationQueue_.removeOne(path);
        verifyNextPackage();
    });
}

// Works only between the ready message and the sending of the list; while the tool is starting or
// installing it does nothing. Delegates are not told.
void TVKInstallationPackageRunner::stop() {
    if (!privilegedRunner_ || busy_)
        return;
    // Set first so that cleanupResources() does not send a second stop message.
    listSent_ = true;
    (void)sendMessageToRunner(TVKInstallerMessageStop, TVKInstallerChannel::StopPayload);
    running_ = false;
    busy_ = false;
    cleanupResources();
}

// Removes one entry per call, the first that matches, and returns at once because erasing makes
// the iterator unusable. The package itself stays on the list.
void TVKInstallationPackageRunner::removeDelegate(const std::shared_ptr<TVKInstallationPackageRunnerDelegate> &delegate) {
    for (auto it = delegates_.begin(); it != delegates_.end(); ++it) {
        if (it->second.lock() == delegate) {
            delegates_.erase(it);
            return;
        }
    }
}

// The generic delegate goes too, unlike in cleanupResources(), which keeps it for later sessions.
void TVKInstallationPackageRunner::removeAllDelegates() {
    delegates_.clear();
    genericErrorHandlingDelegate_.reset();
}

// Null before the tool has named a package, for a package added without a delegate, and when the
// delegate no longer exists. Callers must test the result.
std::shared_ptr<TVKInstallationPackageRunnerDelegate> TVKInstallationPackageRunner::delegateForCurrentPackage() const {
    if (currentPackage_.isEmpty())
        return nullptr;
    const auto it = delegates_.find(currentPackage_);
    return it == delegates_.end() ? nullptr : it->second.lock();
}

// False until the ready message has brought a reply port, and when the sending fails.
bool TVKInstallationPackageRunner::sendMessageToRunner(std::uint32_t identifier, const QByteArray &data) {
    if (!replyPort_)
        return false;
    const TVKIPCMessageSenderRef sender = TVKIPCMessageSender::senderForMachPort(replyPort_, true);
    return sender->sendMessageWithID(identifier, data, 0).ok();
}

// Clearing busy_ opens the way for runInstallation() and stop(). The reply port has to be stored
// before the marker is sent, as sendMessageToRunner() uses the stored one.
void TVKInstallationPackageRunner::installerOutputReaderIsReadyForData(TVKInstallerOutputReader &reader,
                                                                       TVKIPCSocketRef replyPort) {
    busy_ = false;
    replyPort_ = std::move(replyPort);
    if (readyTimer_)
        readyTimer_->stop();
    // Pakrun takes the start marker only behind the nonce of its ready message.
    const bool sent =
        sendMessageToRunner(TVKInstallerMessageStartMarker,
                            TVKInstallerChannel::startMarkerPayload(reader.readyNonce(), startMarker_));
    if (!readyBlock_)
        return;
    if (!sent) {
        failStart(installerError(QStringLiteral("Cannot send the start marker to the installer tool")));
        return;
    }
    // Emptied before the call, because a waiting block makes reportError() treat an error as a
    // failed start. The block may call runInstallation() directly, and an error from there must
    // reach the delegates instead.
    ReadyBlock ready = std::move(readyBlock_);
    readyBlock_ = nullptr;
    ready(std::nullopt);
}

// The tool's naming of a package also marks the end of the one before. For a and then b, a's
// delegate gets its start, then its finish when b is named, then b's delegate its start; b's
// finish comes from installerOutputReaderDidFinish(). The finish is sent while currentPackage_
// still names the old package, since the delegate is looked up by it.
void TVKInstallationPackageRunner::installerOutputReaderDidStartProcessingPackage(TVKInstallerOutputReader &, const QString &path) {
    if (!currentPackage_.isEmpty()) {
        if (const auto finished = delegateForCurrentPackage())
            finished->installationPackageRunnerDidFinish(*this);
    }
    currentPackage_ = path;
    startedPackages_.insert(path);
    if (const auto started = delegateForCurrentPackage())
        started->installationPackageRunnerDidStart(*this);
}

void TVKInstallationPackageRunner::installerOutputReaderDidReportProgress(TVKInstallerOutputReader &, float progress) {
    if (const auto delegate = delegateForCurrentPackage())
        delegate->installationPackageRunnerDidReportProgress(*this, progress);
}

// Whatever the callbacks need is gathered first, as strong references, because cleanupResources()
// empties the lists. Callbacks come last, when the session is already over, so a delegate may
// start a new one from inside them.
void TVKInstallationPackageRunner::installerOutputReaderDidFinish(TVKInstallerOutputReader &) {
    const auto delegate = delegateForCurrentPackage();
    // Pakrun ended well, but a package it never named was not installed by it: that package
    // fails rather than wait for a finish that will never come.
    std::vector<std::pair<QString, std::shared_ptr<TVKInstallationPackageRunnerDelegate>>> unnamed;
    for (const QString &path : std::as_const(packages_)) {
        if (startedPackages_.contains(path))
            continue;
        const auto it = delegates_.find(path);
        auto target = it == delegates_.end() ? nullptr : it->second.lock();
        // A delegate that does not take installation errors counts as none, which leaves its
        // package to the generic delegate.
        unnamed.emplace_back(path, target && target->takesInstallationErrors() ? std::move(target) : nullptr);
    }
    auto generic = genericErrorHandlingDelegate_.lock();
    running_ = false;
    cleanupResources();
    if (delegate)
        delegate->installationPackageRunnerDidFinish(*this);
    for (const auto &[path, target] : unnamed) {
        TVKLog(LogLevel::Error, "[TVKInstallationPackageRunner] - The installer tool ended without installing %@", path);
        const Error error(ErrorDomain, InstallerError,
                          {{InstallerErrorMessageKey, QStringLiteral("The installer tool ended without installing %1")
                                                          .arg(QFileInfo(path).fileName())}});
        // A package without a delegate of its own is reported once, to the generic delegate.
        const auto told = target ? target : std::exchange(generic, nullptr);
        // Suppose b, c and d were never named and only b has a delegate that takes errors: b's
        // delegate hears of b, the generic one hears of c, and d is only logged, because the
        // exchange has emptied `generic` by then.
        if (told)
            told->installationPackageRunnerDidReportError(*this, error);
    }
}

void TVKInstallationPackageRunner::installerOutputReaderDidReportError(TVKInstallerOutputReader &, const Error &error) {
    reportError(error);
}

// Called when the tool's process has ended. The end counts as a failure, with or without `error`,
// unless a message on the channel has already closed the session.
void TVKInstallationPackageRunner::privilegedRunnerDidExecute(TVKPrivilegedRunner &, const std::optional<Error> &error) {
    if (!running_)
        return;
    // What Pakrun sent before it ended counts first.
    if (outputReader_)
        outputReader_->drain();
    // Asked again because drain() can deliver a finish or an error, whose handlers end the session
    // and report it; going on would report it twice.
    if (!running_)
        return;
    if (readyBlock_) {
        // A cancelled authorization gets its own code, so the caller can tell the user's refusal
        // from a real failure.
        const bool cancelled = error && error->code == TVKPrivilegedRunner::Cancelled;
        const QString text = cancelled ? QStringLiteral("The authorization was cancelled")
                                       : QStringLiteral("The installer tool ended before it was ready");
        failStart(Error::make(ErrorDomain, cancelled ? CancelledError : InstallerError, text, error));
        return;
    }
    reportError(Error(ErrorDomain, InstallerError,
                      {{InstallerErrorMessageKey, QStringLiteral("The installer tool ended unexpectedly")}}));
}

// The block is taken out and the session closed before the block is called, so it may start a new
// session at once. The packages added so far are gone by then.
void TVKInstallationPackageRunner::failStart(const Error &error) {
    ReadyBlock ready = std::move(readyBlock_);
    readyBlock_ = nullptr;
    running_ = false;
    busy_ = false;
    cleanupResources();
    if (ready)
        ready(error);
}

// Ends the session and tells one receiver: the waiting ready block if the start is undecided, else
// the current package's delegate, else another one that takes errors, else the generic delegate. A
// failed signature check comes before the tool has named a package, so it may reach the delegate
// of a different package; the error text names the path.
void TVKInstallationPackageRunner::reportError(const Error &error) {
    if (readyBlock_) {
        failStart(error);
        return;
    }
    std::shared_ptr<TVKInstallationPackageRunnerDelegate> target = delegateForCurrentPackage();
    if (!target || !target->takesInstallationErrors()) {
        target = nullptr;
        for (const auto &entry : delegates_) {
            const auto candidate = entry.second.lock();
            if (candidate && candidate->takesInstallationErrors()) {
                target = candidate;
                break;
            }
        }
    }
    if (!target)
        target = genericErrorHandlingDelegate_.lock();
    // The target is already held by a strong reference, so it outlives the clearing of the
    // delegates and is called when the session is closed.
    running_ = false;
    busy_ = false;
    cleanupResources();
    if (target)
        target->installationPackageRunnerDidReportError(*this, error);
}

// Releases what belongs to one session and can be called at any stage, since each part is tested
// first. It does not touch running_ or busy_, which the callers set, nor the reply port, which the
// next start or the destructor closes.
void TVKInstallationPackageRunner::cleanupResources() {
    // A Pakrun that is still waiting for its list is told to stop rather than left waiting.
    if (replyPort_ && replyPort_->isValid() && !listSent_) {
        listSent_ = true;
        (void)sendMessageToRunner(TVKInstallerMessageStop, TVKInstallerChannel::StopPayload);
    }
    packages_.clear();
    currentPackage_.clear();
    startedPackages_.clear();
    delegates_.clear();
    if (outputReader_) {
        // Detached before closing, so that the reader cannot call back into a session being taken
        // down. Its deletion is deferred because this method is often reached from one of the
        // reader's own callbacks.
        outputReader_->setDelegate(nullptr);
        outputReader_->close();
        outputReader_->deleteLater();
        outputReader_ = nullptr;
    }
    if (privilegedRunner_) {
        // From here the tool's end is no longer reported, so a normal exit after the session does
        // not pass for an unexpected one.
        privilegedRunner_->setDelegate(nullptr);
        // Pakrun ends by itself once its run is over; the runner goes when it has.
        if (privilegedRunner_->state() == TVKPrivilegedRunner::Running)
            connect(privilegedRunner_, &TVKPrivilegedRunner::ended, privilegedRunner_, &QObject::deleteLater);
        else
            privilegedRunner_->deleteLater();
        // Given up even while the process still runs, which lets a new session start; the old
        // runner then deletes itself through the connection above, or goes with its parent.
        privilegedRunner_ = nullptr;
    }
    if (readyTimer_) {
        readyTimer_->stop();
        readyTimer_->deleteLater();
        readyTimer_ = nullptr;
    }
    verificationQueue_.clear();
    if (signatureChecker_) {
        signatureChecker_->cancel();
        signatureChecker_->deleteLater();
        signatureChecker_ = nullptr;
    }
}

} // namespace pravon
