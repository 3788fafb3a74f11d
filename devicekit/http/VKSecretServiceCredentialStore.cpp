#include "devicekit/http/VKSecretServiceCredentialStore.h"

#include "devicekit/http/VKMemoryCredentialStore.h"
#include "devicekit/runloop/VKRunLoopCondition.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <mutex>
#include <thread>

#undef signals
#include <libsecret/secret.h>

namespace pravon {

namespace {

// One look-up, shared by the waiting caller and the Secret Service thread: whichever lets go
// last frees it. The answer is written once, under the condition's lock.
struct Lookup {
    VKRunLoopCondition done;
    bool finished = false;
    std::optional<VKURLCredential> credential;
    GCancellable *cancellable = g_cancellable_new();
    GHashTable *attributes = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);

    ~Lookup() {
        g_object_unref(cancellable);
        g_hash_table_unref(attributes);
    }
    void finish(std::optional<VKURLCredential> answer) {
        std::lock_guard lock(done);
        credential = std::move(answer);
        finished = true;
        done.signal();
    }
};

// The first item that has a secret; the search loaded the secrets with the items.
std::optional<VKURLCredential> firstCredential(GList *items) {
    for (GList *l = items; l; l = l->next) {
        if (!SECRET_IS_ITEM(l->data))
            continue;
        SecretItem *item = SECRET_ITEM(l->data);
        SecretValue *value = secret_item_get_secret(item);
        if (!value)
            continue;
        gsize length = 0;
        const gchar *secret = secret_value_get(value, &length);
        GHashTable *attributes = secret_item_get_attributes(item);
        const char *user =
            attributes ? static_cast<const char *>(g_hash_table_lookup(attributes, "user")) : nullptr;
        std::optional<VKURLCredential> found;
        if (secret)
            found = VKURLCredential{QString::fromUtf8(user ? user : ""),
                                    QString::fromUtf8(secret, qsizetype(length))};
        if (attributes)
            g_hash_table_unref(attributes);
        secret_value_unref(value);
        if (found)
            return found;
    }
    return std::nullopt;
}

void searchDone(GObject *, GAsyncResult *result, gpointer data) {
    // Takes over the reference the search held.
    std::unique_ptr<std::shared_ptr<Lookup>> lookup(static_cast<std::shared_ptr<Lookup> *>(data));
    GError *error = nullptr;
    GList *items = secret_password_search_finish(result, &error);
    if (error) {
        g_error_free(error);
        (*lookup)->finish(std::nullopt);
        return;
    }
    (*lookup)->finish(firstCredential(items));
    g_list_free_full(items, g_object_unref);
}

gboolean startSearch(gpointer data) {
    auto *lookup = static_cast<std::shared_ptr<Lookup> *>(data);
    // Unlocks what is locked (the service may prompt the user), and loads the secrets with the
    // items, in one asynchronous call on this thread's context.
    secret_password_searchv(
        SECRET_SCHEMA_COMPAT_NETWORK, (*lookup)->attributes,
        SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
        (*lookup)->cancellable, searchDone, new std::shared_ptr<Lookup>(*lookup));
    return G_SOURCE_REMOVE;
}

void freeLookupReference(gpointer data) {
    delete static_cast<std::shared_ptr<Lookup> *>(data);
}

// The process's Secret Service thread: its own main context, iterated for ever. libsecret
// answers an asynchronous call on the context that was the thread default when it was made.
GMainContext *secretServiceContext() {
    static GMainContext *const context = [] {
        GMainContext *c = g_main_context_new();
        std::thread([c] {
            g_main_context_push_thread_default(c);
            for (;;)
                g_main_context_iteration(c, TRUE);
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
    auto lookup = std::make_shared<Lookup>();
    g_hash_table_insert(lookup->attributes, g_strdup("server"), g_strdup(space.host.toUtf8().constData()));
    g_hash_table_insert(lookup->attributes, g_strdup("protocol"),
                        g_strdup(space.protocol.toLower().toUtf8().constData()));
    if (space.port > 0)
        g_hash_table_insert(lookup->attributes, g_strdup("port"),
                            g_strdup(QByteArray::number(space.port).constData()));
    g_main_context_invoke_full(secretServiceContext(), G_PRIORITY_DEFAULT, startSearch,
                               new std::shared_ptr<Lookup>(lookup), freeLookupReference);
    std::unique_lock lock(lookup->done);
    while (!lookup->finished) {
        // (A stop that holds already would otherwise be seen only after the loop's next source.)
        if ((stop && stop()) || !lookup->done.waitUntil(stop)) {
            // Thread-safe; the search ends with a cancellation on its own thread.
            g_cancellable_cancel(lookup->cancellable);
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
