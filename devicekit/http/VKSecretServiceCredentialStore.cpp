#include "devicekit/http/VKSecretServiceCredentialStore.h"

#include "devicekit/http/VKMemoryCredentialStore.h"
#include "devicekit/http/VKSecretLibrary.h"
#include "devicekit/runloop/VKRunLoopCondition.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <mutex>
#include <thread>

namespace pravon {

namespace {

// One look-up, shared by the waiting caller and the Secret Service thread: whichever lets go
// last frees it. The answer is written once, under the condition's lock.
struct Lookup {
    explicit Lookup(const VKSecretLibrary &library) : lib(library) {}

    const VKSecretLibrary &lib;
    VKRunLoopCondition done;
    bool finished = false;
    std::optional<VKURLCredential> credential;
    GCancellable *cancellable = lib.cancellable_new();
    GHashTable *attributes = lib.hash_table_new_full(lib.str_hash, lib.str_equal, lib.free, lib.free);

    ~Lookup() {
        lib.object_unref(cancellable);
        lib.hash_table_unref(attributes);
    }
    void finish(std::optional<VKURLCredential> answer) {
        std::lock_guard lock(done);
        credential = std::move(answer);
        finished = true;
        done.signal();
    }
};

// The first item that has a secret; the search loaded the secrets with the items.
std::optional<VKURLCredential> firstCredential(const VKSecretLibrary &lib, GList *items) {
    for (GList *l = items; l; l = l->next) {
        // What SECRET_IS_ITEM checks; the item is then used as one without a second check.
        if (!l->data || !lib.type_check_instance_is_a(static_cast<GTypeInstance *>(l->data), lib.item_get_type()))
            continue;
        SecretItem *item = static_cast<SecretItem *>(l->data);
        SecretValue *value = lib.item_get_secret(item);
        if (!value)
            continue;
        gsize length = 0;
        const gchar *secret = lib.value_get(value, &length);
        GHashTable *attributes = lib.item_get_attributes(item);
        const char *user =
            attributes ? static_cast<const char *>(lib.hash_table_lookup(attributes, "user")) : nullptr;
        std::optional<VKURLCredential> found;
        if (secret)
            found = VKURLCredential{QString::fromUtf8(user ? user : ""),
                                    QString::fromUtf8(secret, qsizetype(length))};
        if (attributes)
            lib.hash_table_unref(attributes);
        lib.value_unref(value);
        if (found)
            return found;
    }
    return std::nullopt;
}

void searchDone(GObject *, GAsyncResult *result, gpointer data) {
    // Takes over the reference the search held.
    std::unique_ptr<std::shared_ptr<Lookup>> lookup(static_cast<std::shared_ptr<Lookup> *>(data));
    const VKSecretLibrary &lib = (*lookup)->lib;
    GError *error = nullptr;
    GList *items = lib.password_search_finish(result, &error);
    if (error) {
        lib.error_free(error);
        (*lookup)->finish(std::nullopt);
        return;
    }
    (*lookup)->finish(firstCredential(lib, items));
    lib.list_free_full(items, lib.object_unref);
}

gboolean startSearch(gpointer data) {
    auto *lookup = static_cast<std::shared_ptr<Lookup> *>(data);
    const VKSecretLibrary &lib = (*lookup)->lib;
    // Unlocks what is locked (the service may prompt the user), and loads the secrets with the
    // items, in one asynchronous call on this thread's context.
    lib.password_searchv(
        *lib.compat_network_schema, (*lookup)->attributes,
        SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
        (*lookup)->cancellable, searchDone, new std::shared_ptr<Lookup>(*lookup));
    return G_SOURCE_REMOVE;
}

void freeLookupReference(gpointer data) {
    delete static_cast<std::shared_ptr<Lookup> *>(data);
}

// The process's Secret Service thread: its own main context, iterated for ever. libsecret
// answers an asynchronous call on the context that was the thread default when it was made.
GMainContext *secretServiceContext(const VKSecretLibrary &lib) {
    static GMainContext *const context = [&lib] {
        GMainContext *c = lib.main_context_new();
        std::thread([&lib, c] {
            lib.main_context_push_thread_default(c);
            for (;;)
                lib.main_context_iteration(c, TRUE);
        }).detach();
        return c;
    }();
    return context;
}

} // namespace

bool VKSecretServiceCredentialStore::isAvailable() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

std::optional<VKURLCredential>
VKSecretServiceCredentialStore::credentialForProtectionSpace(const VKURLProtectionSpace &space,
                                                             const std::function<bool()> &stop) {
    // Without the library there is nothing to look in, as when the service answers with an error.
    const Result<const VKSecretLibrary *> &loaded = VKSecretLibrary::load();
    if (!loaded)
        return std::nullopt;
    const VKSecretLibrary &lib = *loaded.value();
    auto lookup = std::make_shared<Lookup>(lib);
    lib.hash_table_insert(lookup->attributes, lib.strdup("server"), lib.strdup(space.host.toUtf8().constData()));
    lib.hash_table_insert(lookup->attributes, lib.strdup("protocol"),
                          lib.strdup(space.protocol.toLower().toUtf8().constData()));
    if (space.port > 0)
        lib.hash_table_insert(lookup->attributes, lib.strdup("port"),
                              lib.strdup(QByteArray::number(space.port).constData()));
    lib.main_context_invoke_full(secretServiceContext(lib), G_PRIORITY_DEFAULT, startSearch,
                                 new std::shared_ptr<Lookup>(lookup), freeLookupReference);
    std::unique_lock lock(lookup->done);
    while (!lookup->finished) {
        // (A stop that holds already would otherwise be seen only after the loop's next source.)
        if ((stop && stop()) || !lookup->done.waitUntil(stop)) {
            // Thread-safe; the search ends with a cancellation on its own thread.
            lib.cancellable_cancel(lookup->cancellable);
            return std::nullopt;
        }
    }
    return lookup->credential;
}

std::shared_ptr<IVKCredentialStore> VKCredentialStore::systemStore() {
    if (VKSecretServiceCredentialStore::isAvailable())
        return std::make_shared<VKSecretServiceCredentialStore>();
    return std::make_shared<VKMemoryCredentialStore>();
}

} // namespace pravon
