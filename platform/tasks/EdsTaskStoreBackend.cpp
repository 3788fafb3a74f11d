#include "platform/tasks/EdsTaskStoreBackend.h"

#include "platform/foundation/Log.h"
#include "platform/tasks/EdsTaskLibrary.h"
#include "platform/tasks/EdsTaskStore.h"

#include <QDir>
#include <QFileInfo>

namespace pravon {

EdsTaskStoreBackend::EdsTaskStoreBackend() = default;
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
    const std::lock_guard lock(mutex_);
    if (registry_)
        return registry_;
    if (!hasSessionBus())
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
    registry_ = std::shared_ptr<void>(registry, [lib](void *object) { lib->object_unref(object); });
    return registry_;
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
