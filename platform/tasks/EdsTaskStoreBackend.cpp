#include "platform/tasks/EdsTaskStoreBackend.h"

#include "platform/foundation/Log.h"
#include "platform/tasks/EdsTaskLibrary.h"
#include "platform/tasks/EdsTaskStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QMetaObject>
#include <QTimer>
#include <mutex>
#include <thread>

namespace pravon {

// Shared with the opening thread, which may outlive the backend.
struct EdsTaskStoreBackend::Opening {
    explicit Opening(std::chrono::milliseconds limit) : timeLimit(limit) {}
    const std::chrono::milliseconds timeLimit;
    std::mutex mutex;
    RegistryState state = RegistryState::NotOpened;
    std::shared_ptr<void> registry;
    QList<std::function<void()>> waiting;
};

namespace {

// The registry, or null with the reason logged. Waits on the data server.
std::shared_ptr<void> openRegistry() {
    if (!EdsTaskStoreBackend::hasSessionBus())
        return nullptr;
    const Result<const EdsTaskLibrary *> &loaded = EdsTaskLibrary::load();
    if (!loaded.ok()) {
        Log::write(
            LogLevel::Info,
            QStringLiteral("[EdsTaskStoreBackend] - No task store: %1").arg(loaded.error().toString()));
        return nullptr;
    }
    const EdsTaskLibrary *lib = loaded.value();
    GError *error = nullptr;
    ESourceRegistry *registry = lib->source_registry_new_sync(nullptr, &error);
    if (!registry) {
        Log::write(LogLevel::Info, QStringLiteral("[EdsTaskStoreBackend] - No source registry: %1")
                                       .arg(QString::fromUtf8(error ? error->message : "")));
        if (error)
            lib->error_free(error);
        return nullptr;
    }
    return std::shared_ptr<void>(registry, [lib](void *object) { lib->object_unref(object); });
}

// Runs the callbacks on the main thread, later.
void runOnMain(QList<std::function<void()>> waiting) {
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || waiting.isEmpty())
        return;
    QMetaObject::invokeMethod(
        application,
        [waiting = std::move(waiting)] {
            for (const std::function<void()> &ready : waiting)
                ready();
        },
        Qt::QueuedConnection);
}

void startOpening(const std::shared_ptr<EdsTaskStoreBackend::Opening> &opening) {
    // The time limit runs on the main thread's loop: once it has passed, the waiting callbacks
    // are told (without a registry) and later ones answer at once.
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            application,
            [opening, application] {
                QTimer::singleShot(opening->timeLimit, application, [opening] {
                    QList<std::function<void()>> waiting;
                    {
                        const std::lock_guard lock(opening->mutex);
                        if (opening->state != EdsTaskStoreBackend::RegistryState::Opening)
                            return;
                        opening->state = EdsTaskStoreBackend::RegistryState::TimedOut;
                        waiting.swap(opening->waiting);
                    }
                    Log::write(LogLevel::Info,
                               QStringLiteral("[EdsTaskStoreBackend] - The source registry did not answer "
                                              "within %1 ms")
                                   .arg(opening->timeLimit.count()));
                    for (const std::function<void()> &ready : waiting)
                        ready();
                });
            },
            Qt::QueuedConnection);
    std::thread([opening] {
        std::shared_ptr<void> registry = openRegistry();
        QList<std::function<void()>> waiting;
        {
            const std::lock_guard lock(opening->mutex);
            opening->registry = registry;
            opening->state = registry ? EdsTaskStoreBackend::RegistryState::Opened
                                      : EdsTaskStoreBackend::RegistryState::Failed;
            waiting.swap(opening->waiting);
        }
        registry.reset();
        runOnMain(std::move(waiting));
    }).detach();
}

} // namespace

EdsTaskStoreBackend::EdsTaskStoreBackend(std::chrono::milliseconds openingTimeLimit)
    : opening_(std::make_shared<Opening>(openingTimeLimit)) {}
EdsTaskStoreBackend::~EdsTaskStoreBackend() = default;

bool EdsTaskStoreBackend::hasSessionBus() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    // Without an address GLib would try to start a bus of its own (autolaunch); only the
    // standard bus socket of the runtime folder counts.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(QDir(runtime).filePath(QStringLiteral("bus"))).exists();
}

std::shared_ptr<void> EdsTaskStoreBackend::registry() const {
    const std::lock_guard lock(opening_->mutex);
    if (opening_->state == RegistryState::NotOpened) {
        opening_->state = RegistryState::Opening;
        startOpening(opening_);
    }
    return opening_->registry;
}

EdsTaskStoreBackend::RegistryState EdsTaskStoreBackend::registryState() const {
    const std::lock_guard lock(opening_->mutex);
    return opening_->state;
}

void EdsTaskStoreBackend::whenReady(std::function<void()> ready) const {
    {
        const std::lock_guard lock(opening_->mutex);
        if (opening_->state == RegistryState::NotOpened) {
            opening_->state = RegistryState::Opening;
            startOpening(opening_);
        }
        if (opening_->state == RegistryState::Opening) {
            opening_->waiting.append(std::move(ready));
            return;
        }
    }
    ready();
}

bool EdsTaskStoreBackend::isAvailable() const {
    const std::shared_ptr<void> registry = this->registry();
    if (!registry)
        return false;
    EdsTaskStore store(registry);
    return !store.taskLists().isEmpty();
}

ITaskStoreRef EdsTaskStoreBackend::makeStore() const {
    const std::shared_ptr<void> registry = this->registry();
    return registry ? std::make_shared<EdsTaskStore>(registry) : nullptr;
}

} // namespace pravon
