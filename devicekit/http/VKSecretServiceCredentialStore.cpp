#include "devicekit/http/VKSecretServiceCredentialStore.h"

#include "devicekit/http/VKMemoryCredentialStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#undef signals
#include <libsecret/secret.h>

namespace pravon {

bool VKSecretServiceCredentialStore::isAvailable() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

std::optional<VKURLCredential> VKSecretServiceCredentialStore::credentialForProtectionSpace(const VKURLProtectionSpace &space) {
    GHashTable *attributes = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    const QByteArray server = space.host.toUtf8();
    const QByteArray protocol = space.protocol.toLower().toUtf8();
    g_hash_table_insert(attributes, g_strdup("server"), g_strdup(server.constData()));
    g_hash_table_insert(attributes, g_strdup("protocol"), g_strdup(protocol.constData()));
    if (space.port > 0)
        g_hash_table_insert(attributes, g_strdup("port"), g_strdup(QByteArray::number(space.port).constData()));
    GError *error = nullptr;
    GList *items = secret_password_searchv_sync(SECRET_SCHEMA_COMPAT_NETWORK, attributes,
                                                SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                                                  SECRET_SEARCH_LOAD_SECRETS),
                                                nullptr, &error);
    g_hash_table_unref(attributes);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    std::optional<VKURLCredential> found;
    for (GList *l = items; l && !found; l = l->next) {
        auto *retrievable = static_cast<SecretRetrievable *>(l->data);
        SecretValue *value = secret_retrievable_retrieve_secret_sync(retrievable, nullptr, nullptr);
        if (!value)
            continue;
        gsize length = 0;
        const gchar *secret = secret_value_get(value, &length);
        GHashTable *attrs = secret_retrievable_get_attributes(retrievable);
        const char *user = attrs ? static_cast<const char *>(g_hash_table_lookup(attrs, "user")) : nullptr;
        if (secret)
            found = VKURLCredential{QString::fromUtf8(user ? user : ""),
                                    QString::fromUtf8(secret, qsizetype(length))};
        if (attrs)
            g_hash_table_unref(attrs);
        secret_value_unref(value);
    }
    g_list_free_full(items, g_object_unref);
    return found;
}

std::shared_ptr<IVKCredentialStore> VKCredentialStore::systemStore() {
    if (VKSecretServiceCredentialStore::isAvailable())
        return std::make_shared<VKSecretServiceCredentialStore>();
    return std::make_shared<VKMemoryCredentialStore>();
}

} // namespace pravon
