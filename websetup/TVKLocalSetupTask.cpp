#include "websetup/TVKLocalSetupTask.h"

#include "base/core/TVKSystemVersionHelper.h"
#include "base/logging/TVKLog.h"
#include "platform/dispatch/DispatchQueue.h"
#include "websetup/plugins/TVKPlugInLoader.h"
#include "websetup/taskhost/IKytoTaskHost.h"

namespace pravon {

std::shared_ptr<TVKLocalSetupTask>
TVKLocalSetupTask::taskWithDeviceURIs(const QStringList &deviceURIs, std::shared_ptr<IKytoTaskHost> taskHost,
                                      bool deviceIsKytoCapable, const PlugIn &plugIn) {
    if (!taskHost || deviceURIs.isEmpty())
        return nullptr;
    // The oldest system profile has no local setup.
    if (TVKSystemVersionHelper::systemVersion() == 0)
        return nullptr;
    auto loader = std::make_unique<TVKPlugInLoader>(plugIn.owners);
    Result<IKytoTaskPlugIn *> pluginClass = loader->load<IKytoTaskPlugIn>(plugIn.path);
    if (!pluginClass)
        return nullptr;
    return std::make_shared<TVKLocalSetupTask>(deviceURIs, std::move(taskHost), std::move(loader),
                                               pluginClass.value(), deviceIsKytoCapable, plugIn.style);
}

TVKLocalSetupTask::TVKLocalSetupTask(QStringList deviceURIs, std::shared_ptr<IKytoTaskHost> taskHost,
                                     std::unique_ptr<TVKPlugInLoader> loader, IKytoTaskPlugIn *pluginClass,
                                     bool deviceIsKytoCapable,
                                     std::function<std::optional<TVKPresentationStyle>()> style)
    : deviceURIs_(std::move(deviceURIs)), taskHost_(std::move(taskHost)), loader_(std::move(loader)),
      pluginClass_(pluginClass), deviceKytoCapable_(deviceIsKytoCapable), style_(std::move(style)) {}

TVKLocalSetupTask::~TVKLocalSetupTask() {
    // The validation and the controller go before the host they were handed.
    plugin_.reset();
    taskController_.reset();
}

void TVKLocalSetupTask::startResolveTask(ProgressHandler progressHandler, ResolveHandler completionHandler) {
    if (taskResolved_) {
        if (completionHandler)
            completionHandler();
        return;
    }
    progressHandler_ = std::move(progressHandler);
    resolveHandler_ = std::move(completionHandler);
    // A running resolve now reports to the new observers.
    if (plugin_)
        return;
    if (!startResolve()) {
        taskResolved_ = true;
        ResolveHandler handler = std::move(resolveHandler_);
        resolveHandler_ = nullptr;
        progressHandler_ = nullptr;
        if (handler)
            handler();
    }
}

bool TVKLocalSetupTask::startResolve() {
    std::optional<KytoPresentationOptions> options;
    if (deviceKytoCapable_) {
        const std::optional<TVKPresentationStyle> style = style_ ? style_() : std::nullopt;
        options = TVKLocalSetupTaskPresentation::presentationOptions(style.value_or(TVKPresentationStyle{}));
    }
    TVKLog(LogLevel::Debug, "[TVKLocalSetupTask] - Resolving local tasks for %@",
           deviceURIs_.join(QStringLiteral(", ")));
    const std::weak_ptr<TVKLocalSetupTask> weak = weak_from_this();
    const quint64 generation = ++resolveGeneration_;
    std::unique_ptr<IKytoTaskValidation> validation = pluginClass_->startValidatingTaskApplicability(
        deviceURIs_, *taskHost_, ResolveMode, options,
        [weak](const QString &text) {
            if (auto self = weak.lock())
                self->resolveProgress(text);
        },
        [weak, generation](std::unique_ptr<IKytoTaskController> controller, std::optional<Error> error,
                           std::function<void()> finish) {
            if (auto self = weak.lock())
                self->resolveEnded(generation, std::move(controller), std::move(error), std::move(finish));
        });
    if (!validation)
        return false;
    plugin_ = std::move(validation);
    return true;
}

void TVKLocalSetupTask::resolveProgress(const QString &text) {
    TVKLog(LogLevel::Debug, "[TVKLocalSetupTask] - resolve progress: %@", text);
    if (progressHandler_)
        progressHandler_(text);
}

void TVKLocalSetupTask::resolveEnded(quint64 generation, std::unique_ptr<IKytoTaskController> controller,
                                     std::optional<Error> error, std::function<void()> finish) {
    // Each resolve ends once: a repeated completion, or one of a resolve cancelled or replaced
    // since, would drop a controller already started. What it hands over goes unused.
    if (generation != resolveGeneration_ || endedGeneration_ == generation) {
        TVKLog(LogLevel::Warning, "[TVKLocalSetupTask] - Ignoring a repeated or outdated resolve completion");
        return;
    }
    endedGeneration_ = generation;
    if (error)
        TVKLog(LogLevel::Info, "[TVKLocalSetupTask] - Task is not resolved (%@:%@)", error->domain,
               QString::number(error->code));
    else
        TVKLog(LogLevel::Info, "[TVKLocalSetupTask] - Task is resolved");
    const bool resolvedController = controller != nullptr;
    taskController_ = std::move(controller);
    taskResolveError_ = std::move(error);
    finishTaskBlock_ = std::move(finish);
    ResolveHandler handler = std::move(resolveHandler_);
    resolveHandler_ = nullptr;
    progressHandler_ = nullptr;
    taskResolved_ = true;
    // The observer may release the task: what follows holds it.
    const std::shared_ptr<TVKLocalSetupTask> keep = shared_from_this();
    if (handler)
        handler();
    if (deviceKytoCapable_ && resolvedController)
        trackResolvedTask();
}

void TVKLocalSetupTask::trackResolvedTask() {
    QString model;
    for (const QString &uri : deviceURIs_) {
        const QVariant value = taskHost_->deviceAttributeForName(QStringLiteral("NimboDeviceModel"), uri);
        if (value.typeId() == QMetaType::QString && !value.toString().isEmpty()) {
            model = value.toString();
            break;
        }
    }
    taskHost_->trackPrinterSetupAction(UsageAction, QStringLiteral("Model:%1").arg(model));
}

bool TVKLocalSetupTask::isLocalSetupAvailable() const {
    if (deviceKytoCapable_)
        return taskController_ != nullptr;
    return taskController_ != nullptr || !taskResolveError_.has_value();
}

void TVKLocalSetupTask::cancelTaskResolve() {
    if (!taskResolved_ && plugin_) {
        plugin_->cancelTaskApplicabilityValidation();
        plugin_.reset();
        ++resolveGeneration_; // its blocks run no more
    }
    progressHandler_ = nullptr;
    resolveHandler_ = nullptr;
}

void TVKLocalSetupTask::clearResolvedState() {
    if (!taskResolved_ || taskController_)
        return;
    plugin_.reset();
    taskResolveError_.reset();
    taskResolved_ = false;
}

void TVKLocalSetupTask::handleTaskCompletion(int status, const KytoTaskResults &results) {
    switch (status) {
    case IKytoTaskController::Completed:
        taskConclusionBlock_ = results.conclusion;
        taskCompleted_ = true;
        return;
    case IKytoTaskController::Returned:
    case IKytoTaskController::Cancelled:
        taskConclusionBlock_ = nullptr;
        taskCompleted_ = false;
        if (results.interruption) {
            shutDownInProgress_ = true;
            runOffMainThread({{"LocalSetupTask - performing task interruption block", results.interruption}});
        }
        return;
    default:
        return;
    }
}

void TVKLocalSetupTask::shutDown() {
    if (taskController_ && !taskCompleted_)
        return;
    if (!finishTaskBlock_ && !taskConclusionBlock_)
        return;
    shutDownInProgress_ = true;
    std::function<void()> conclusion = std::move(taskConclusionBlock_);
    std::function<void()> finish = std::move(finishTaskBlock_);
    taskConclusionBlock_ = nullptr;
    finishTaskBlock_ = nullptr;
    runOffMainThread({{"LocalSetupTask - performing conclusion block", std::move(conclusion)},
                      {"LocalSetupTask - performing finish setup block", std::move(finish)}});
}

void TVKLocalSetupTask::runOffMainThread(std::vector<std::pair<const char *, std::function<void()>>> blocks) {
    // The plug-in's blocks may use the host: it is held until they have run, and let go on the
    // main thread, where it lives.
    DispatchQueue::global()->async(
        [weak = weak_from_this(), host = taskHost_, blocks = std::move(blocks)]() mutable {
            for (const auto &[message, block] : blocks) {
                TVKLog(LogLevel::Debug, message);
                if (block)
                    block();
            }
            DispatchQueue::main()->async([weak, host = std::move(host)] {
                if (auto self = weak.lock())
                    self->endShutdown();
            });
        });
}

void TVKLocalSetupTask::endShutdown() {
    shutDownInProgress_ = false;
    std::vector<std::function<void()>> handlers;
    handlers.swap(shutdownCompletionHandlers_);
    for (const auto &handler : handlers)
        handler();
}

void TVKLocalSetupTask::waitForShutdownCompletion(std::function<void()> block) {
    if (!block)
        return;
    if (shutDownInProgress_)
        shutdownCompletionHandlers_.push_back(std::move(block));
    else
        block();
}

} // namespace pravon
