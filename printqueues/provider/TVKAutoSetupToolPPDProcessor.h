// Lets a PPD's own auto-setup tool adjust the PPD for a device: the tool named by the PPD's
// auto-setup keyword runs with the device URL and the path of a temporary copy of the PPD, and
// what it prints becomes the PPD. It runs only from the maker's driver folder (the setting
// QZDriverFolder), only when the tool and every folder from the driver folder down to it belong
// to root and are writable by nobody else, and for at most the time limit; a tool refused for
// where it lies or whom it belongs to is not run, the refusal is logged and the PPD is used as it
// is. Errors ("com.qz.tarvik.AutoSetupToolError"): 1 no executable at the tool path, 2 the
// temporary file could not be written, 3 the tool failed (non-zero exit, no output, or the time
// limit passed), with its exit status under "AutoSetupToolExitCode".
//
// Threads: the main thread (the tool's end is reported on its run loop). Owned by a
// std::shared_ptr; single-run. Owns the tool's process and the temporary file until the tool
// has finished or cancel() ran.
#pragma once

#include "platform/foundation/Duration.h"
#include "platform/foundation/Error.h"
#include "software/tools/TVKCommandLineToolInvocationDelegate.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace pravon {

class TVKCommandLineToolInvocation;

class TVKAutoSetupToolPPDProcessor : public TVKCommandLineToolInvocationDelegate,
                                     public std::enable_shared_from_this<TVKAutoSetupToolPPDProcessor> {
public:
    static inline const QString ErrorDomain = QStringLiteral("com.qz.tarvik.AutoSetupToolError");
    static inline const QString ExitCodeKey = QStringLiteral("AutoSetupToolExitCode");
    enum ErrorCode { NoExecutable = 1, TempFileNotWritten = 2, ToolFailed = 3 };
    static constexpr Seconds kToolTimeLimit{60.0};

    // The resulting PPD text and an error.
    using Completion = std::function<void(const QString &PPDContent, const std::optional<Error> &error)>;

    TVKAutoSetupToolPPDProcessor(QUrl deviceURL, QString PPDContent, QString tempNameSuffix = {});
    // The device URI as text (a DNS-SD URI is no QUrl); handed to the tool as it is.
    TVKAutoSetupToolPPDProcessor(QString deviceURI, QString PPDContent, QString tempNameSuffix = {});
    ~TVKAutoSetupToolPPDProcessor() override;

    const QString &deviceURI() const { return deviceURI_; }
    const QString &PPDContent() const { return PPDContent_; }
    const QString &tempNameSuffix() const { return tempNameSuffix_; }
    const QString &tempFilePath() const { return tempFilePath_; }
    void setToolTimeLimit(Seconds limit) { toolTimeLimit_ = limit; }

    // Runs the tool (at once, without a tool: the unchanged text); while it runs, a second call
    // only replaces the completion.
    void startProcessingWithCompletion(Completion completion);
    // Stops the tool, drops the completion and deletes the temporary file.
    void cancel();

    // Why the tool at `path` may not run (outside the driver folder, not root's, writable by
    // others); none when it may.
    static std::optional<QString> refusalForToolPath(const QString &path);

    // TVKCommandLineToolInvocationDelegate
    void commandLineToolInvocationDidFinish(TVKCommandLineToolInvocation *invocation, int status,
                                            const QByteArray &output) override;

private:
    void finish(const QString &PPDContent, const std::optional<Error> &error);
    void stopTool();

    QString deviceURI_;
    QString PPDContent_;
    QString tempNameSuffix_;
    std::unique_ptr<TVKCommandLineToolInvocation> invocation_;
    std::unique_ptr<QTimer> timeLimit_;
    Completion completionBlock_;
    QString tempFilePath_;
    Seconds toolTimeLimit_ = kToolTimeLimit;
};

} // namespace pravon
