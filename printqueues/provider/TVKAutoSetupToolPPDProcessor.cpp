/*
 * Runs the setup tool that a PPD names on a temporary copy of that PPD, and hands the tool's
 * output to the completion as the new text. startProcessingWithCompletion() checks the tool,
 * writes the copy and starts the tool with a time limit. The tool's end or the time-out leads to
 * commandLineToolInvocationDidFinish(), which cleans up with stopTool() and answers through
 * finish(). Without usable output the completion gets the original text. A set invocation_ means
 * that a run is under way.
 */
#include "printqueues/provider/TVKAutoSetupToolPPDProcessor.h"

#include "base/logging/TVKLog.h"
#include "platform/foundation/UserFolders.h"
#include "printqueues/ppd/TVKPPDParser.h"
#include "software/tools/TVKCommandLineToolInvocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTimer>
#include <QUuid>
#include <sys/stat.h>

namespace pravon {

namespace {

// Root's and writable by its owner only.
bool autoSetupPathIsRootsOnly(const QString &path) {
    // Mode 0755 passes and 0775 does not; a path that cannot be examined is turned down.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

TVKAutoSetupToolPPDProcessor::TVKAutoSetupToolPPDProcessor(QUrl deviceURL, QString PPDContent, QString tempNameSuffix)
    : TVKAutoSetupToolPPDProcessor(deviceURL.toString(QUrl::FullyEncoded), std::move(PPDContent),
                                   std::move(tempNameSuffix)) {}

TVKAutoSetupToolPPDProcessor::TVKAutoSetupToolPPDProcessor(QString deviceURI, QString PPDContent, QString tempNameSuffix)
    : deviceURI_(std::move(deviceURI)), PPDContent_(std::move(PPDContent)), tempNameSuffix_(std::move(tempNameSuffix)) {}

TVKAutoSetupToolPPDProcessor::~TVKAutoSetupToolPPDProcessor() {
    cancel();
}

std::optional<QString> TVKAutoSetupToolPPDProcessor::refusalForToolPath(const QString &path) {
    const QString folder = QFileInfo(TVKPPDParser::QZDriverFolder()).canonicalFilePath();
    const QString tool = QFileInfo(path).canonicalFilePath();
    // Tested before the prefix: with an empty folder the next test would accept every absolute
    // path.
    if (folder.isEmpty())
        return QStringLiteral("the driver folder %1 does not exist").arg(TVKPPDParser::QZDriverFolder());
    // Both paths are canonical, so links and ".." are already resolved, and the added slash keeps
    // /opt/qzx/tool from passing as part of /opt/qz.
    if (tool.isEmpty() || !tool.startsWith(folder + QLatin1Char('/')))
        return QStringLiteral("%1 is not inside the driver folder %2").arg(path, folder);
    // The tool and every folder from the driver folder down to it.
    for (QString step = tool; step.size() >= folder.size(); step = QFileInfo(step).path()) {
        // For /opt/qz/bin/setup this looks at the tool, /opt/qz/bin and /opt/qz, then stops.
        if (!autoSetupPathIsRootsOnly(step))
            return QStringLiteral("%1 does not belong to root alone or is writable by others").arg(step);
        if (step == folder)
            break;
    }
    return std::nullopt;
}

void TVKAutoSetupToolPPDProcessor::startProcessingWithCompletion(Completion completion) {
    // No second run starts during the first: the new completion replaces the waiting one, which is
    // then not called.
    if (invocation_) {
        completionBlock_ = std::move(completion);
        return;
    }
    TVKLog(LogLevel::Info, "[TVKAutoSetupToolPPDProcessor] - Start processing PPD");
    const std::optional<QString> toolPath =
        PPDContent_.isEmpty() ? std::nullopt : TVKPPDParser(PPDContent_).autoSetupToolPath();
    if (!toolPath || toolPath->isEmpty()) {
        TVKLog(LogLevel::Info, "[TVKAutoSetupToolPPDProcessor] - No auto setup tool is specified");
        if (completion)
            completion(PPDContent_, std::nullopt);
        return;
    }
    const QFileInfo tool(*toolPath);
    if (!tool.isFile() || !tool.isExecutable()) {
        TVKLog(LogLevel::Error, "[TVKAutoSetupToolPPDProcessor] - No executable available at path: %@", *toolPath);
        if (completion)
            completion(PPDContent_, Error(ErrorDomain, NoExecutable));
        return;
    }
    // A refusal is only logged: the completion gets the text unchanged and no error, as for a PPD
    // without a tool.
    if (const std::optional<QString> refusal = refusalForToolPath(*toolPath)) {
        TVKLog(LogLevel::Error, "[TVKAutoSetupToolPPDProcessor] - Refused to run the auto setup tool: %@", *refusal);
        if (completion)
            completion(PPDContent_, std::nullopt);
        return;
    }
    completionBlock_ = std::move(completion);
    QString path;
    bool written = false;
    Error writeError(QStringLiteral("NSCocoaErrorDomain"), 513);
    if (const Result<QString> folder = UserFolders::temporaryFolder()) {
        path = QDir(folder.value()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                                             tempNameSuffix_);
        // The file closes at the end of this block, before the tool starts, so buffered text is
        // written out by then.
        QFile file(path);
        written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                  file.write(PPDContent_.toUtf8()) == PPDContent_.toUtf8().size();
        if (!written)
            writeError = Error::make(QStringLiteral("NSCocoaErrorDomain"), 513, file.errorString());
    } else {
        writeError = folder.error();
    }
    if (!written) {
        TVKLog(LogLevel::Error, "[TVKAutoSetupToolPPDProcessor] - Failed to create the temp file");
        // tempFilePath_ is not set yet, so stopTool() would not find a half-written file.
        if (!path.isEmpty())
            QFile::remove(path);
        Error error(ErrorDomain, TempFileNotWritten);
        error.setUnderlyingError(writeError);
        finish(PPDContent_, error);
        return;
    }
    tempFilePath_ = path;
    const QString deviceText = deviceURI_;
    TVKLog(LogLevel::Info, "[TVKAutoSetupToolPPDProcessor] - Running %@ %@ %@", tool.canonicalFilePath(), deviceText, path);
    // Uses the canonical path, the form that refusalForToolPath() examined, and not the link the
    // PPD may name.
    invocation_ = std::make_unique<TVKCommandLineToolInvocation>(tool.canonicalFilePath(), QStringList{deviceText, path});
    invocation_->setDelegate(this);
    timeLimit_ = std::make_unique<QTimer>();
    timeLimit_->setSingleShot(true);
    // The weak pointer is empty unless a shared_ptr holds the processor, and then the time limit
    // would do nothing. Once locked, it keeps the processor alive while the completion runs.
    std::weak_ptr<TVKAutoSetupToolPPDProcessor> weak = weak_from_this();
    QObject::connect(timeLimit_.get(), &QTimer::timeout, [weak] {
        auto self = weak.lock();
        if (!self || !self->invocation_)
            return;
        TVKLog(LogLevel::Error, "[TVKAutoSetupToolPPDProcessor] - The auto setup tool did not finish in time");
        // Stopping first cuts the delegate off, so the cancelled tool cannot report a second end.
        self->stopTool();
        self->commandLineToolInvocationDidFinish(nullptr, TVKCommandLineToolInvocation::FailureStatus, {});
    });
    timeLimit_->start(static_cast<int>(toolTimeLimit_.count() * 1000));
    invocation_->invoke();
}

void TVKAutoSetupToolPPDProcessor::commandLineToolInvocationDidFinish(TVKCommandLineToolInvocation *, int status,
                                                                      const QByteArray &output) {
    TVKLog(LogLevel::Info, "[TVKAutoSetupToolPPDProcessor] - Did finish with status %d, got %lu bytes", status,
           static_cast<unsigned long>(output.size()));
    QString result = PPDContent_;
    std::optional<Error> error;
    // Status 0 without output counts as a failure too. Output that is not valid UTF-8 leaves the
    // original text, without an error.
    if (status == 0 && !output.isEmpty()) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString decoded = decoder.decode(output);
        if (!decoder.hasError())
            result = decoded;
    } else {
        error = Error(ErrorDomain, ToolFailed, {{ExitCodeKey, status}});
    }
    // Comes before finish(): with invocation_ empty, a completion that starts processing again
    // gets a new run.
    stopTool();
    finish(result, error);
}

void TVKAutoSetupToolPPDProcessor::stopTool() {
    if (timeLimit_) {
        timeLimit_->stop();
        // May be the caller (its time-out): it goes when the loop turns.
        timeLimit_.release()->deleteLater();
    }
    if (invocation_) {
        // The delegate goes first so that cancel() cannot call back; deletion waits for the loop
        // because the invocation may be the caller.
        invocation_->setDelegate(nullptr);
        invocation_->cancel();
        invocation_.release()->deleteLater();
    }
    if (!tempFilePath_.isEmpty()) {
        QFile::remove(tempFilePath_);
        tempFilePath_.clear();
    }
}

void TVKAutoSetupToolPPDProcessor::finish(const QString &PPDContent, const std::optional<Error> &error) {
    // Moved out before the call, so it runs at most once, and a completion stored by a new start
    // from inside it is not lost.
    Completion completion = std::move(completionBlock_);
    completionBlock_ = nullptr;
    if (completion)
        completion(PPDContent, error);
}

void TVKAutoSetupToolPPDProcessor::cancel() {
    // Cleared first, so a cancelled run reports nothing. A repeated cancel finds nothing left to
    // stop.
    completionBlock_ = nullptr;
    stopTool();
}

} // namespace pravon
