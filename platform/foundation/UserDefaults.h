// User defaults: the user's settings stored through QSettings, with a registration domain of
// defaults (answered only where no value is stored, kept in memory, never written) and change
// notifications.
//
// A change is any set, remove or registration that changes a key's effective value (the stored
// value, else the registered default); a write that leaves the effective value as it was
// notifies nobody. Each change is reported, on the thread that made it and after the instance's
// lock is released, to the value observers of the changed keys and then, once per operation,
// as the notification DidChangeNotification (object: this instance, posted as `UserDefaults`;
// userInfo "keys": the changed keys as a QStringList) on the notification centre given at
// construction. Only changes made through this instance are seen: another instance or process
// writing the same file is not noticed until that file is read again.
//
// Threads: every member is safe from any thread. Owns: its QSettings and the registration domain.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Observation.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <mutex>

class QSettings;

namespace pravon {

class NotificationCenter;

class UserDefaults {
public:
    static inline const QString DidChangeNotification = QStringLiteral("NSUserDefaultsDidChangeNotification");
    static inline const QString ChangedKeysKey = QStringLiteral("keys");

    // Called with the key and its new effective value (invalid QVariant when none is left).
    using ChangeCallback = std::function<void(const QString &key, const QVariant &newValue)>;

    // The settings of the user at `iniFilePath` (a test uses a temporary file).
    explicit UserDefaults(const QString &iniFilePath, NotificationCenter *center = nullptr);
    ~UserDefaults();
    UserDefaults(const UserDefaults &) = delete;
    UserDefaults &operator=(const UserDefaults &) = delete;

    // The process's settings: QSettings' native user-scope store named after the application's
    // organisation and name (QCoreApplication), notifying on the default notification centre.
    // Created on first use; set the application's names before that.
    static UserDefaults &standard();

    // The effective value: the stored one, else the registered default, else an invalid QVariant.
    QVariant objectForKey(const QString &key) const;
    QVariant value(const QString &key) const { return objectForKey(key); }
    // Typed readings of the effective value; a missing or unconvertible value reads as a null
    // string, 0, 0.0 or false.
    QString stringForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    bool boolForKey(const QString &key) const;
    bool hasStoredValue(const QString &key) const;

    // Stores a value; an invalid QVariant removes the key. Keys are flat names (no "/").
    void setValue(const QString &key, const QVariant &value);
    void removeObject(const QString &key);

    // Adds to the registration domain (a key registered again takes the new default).
    void registerDefaults(const QVariantMap &defaults);
    QVariantMap registeredDefaults() const;

    // Writes pending changes and reads changes made by others; the error when the store fails.
    Status synchronize();

    // Observes one key (an empty key observes every key) while the Observation lives.
    [[nodiscard]] Observation observeValue(const QString &key, ChangeCallback callback);

private:
    struct ObserverList;
    // The native store (standard()).
    explicit UserDefaults(NotificationCenter *center);
    QVariant effectiveLocked(const QString &key) const;
    void notify(const QStringList &changedKeys, const QVariantMap &newValues);

    mutable std::mutex mutex_;
    std::unique_ptr<QSettings> settings_;
    QVariantMap registered_;
    NotificationCenter *center_;
    std::shared_ptr<ObserverList> observers_;
};

} // namespace pravon
