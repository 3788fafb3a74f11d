/*
 * Serves settings from a QSettings store backed by an in-memory map of defaults, and reports
 * changes in what a reader would see. Reads go through effectiveLocked(), which needs mutex_ held;
 * the typed readers convert their copy after the lock is released. Writers compare the effective
 * value before and after under one lock, then release it and call notify(). The observer list has
 * a mutex of its own and is shared, so that an Observation can outlive the instance.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/NotificationCenter.h"

#include <QEvent>
#include <QSettings>
#include <algorithm>
#include <atomic>
#include <vector>

namespace pravon {

// No code here holds this mutex together with UserDefaults::mutex_, so the two have no locking
// order to respect.
struct UserDefaults::ObserverList {
    struct Entry {
        QString key;
        ChangeCallback callback;
        std::atomic<bool> active{true};
    };
    std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> entries;
};

namespace {

// QSettings writes pending changes from an event it posts to itself, on the thread it belongs
// to; that write takes the instance's lock like every other use of the store.
class LockedSettings : public QSettings {
public:
    LockedSettings(std::mutex &mutex) : mutex_(mutex) {}
    LockedSettings(std::mutex &mutex, const QString &iniFilePath)
        : QSettings(iniFilePath, QSettings::IniFormat), mutex_(mutex) {}

protected:
    bool event(QEvent *e) override {
        if (e->type() == QEvent::UpdateRequest) {
            // QSettings posts this event rather than sending it, so a setValue() made with the
            // mutex held does not come back here and lock it twice.
            std::lock_guard lock(mutex_);
            return QSettings::event(e);
        }
        return QSettings::event(e);
    }

private:
    // Refers to UserDefaults::mutex_, which is declared before settings_ and therefore is
    // constructed before this object and destroyed after it.
    std::mutex &mutex_;
};

// Whether a change from `before` to `after` is a change of the effective value.
bool differs(const QVariant &before, const QVariant &after) {
    // Gaining or losing a value counts as a change whatever the value is; two invalid values count
    // as equal.
    if (before.isValid() != after.isValid())
        return true;
    return before.isValid() && before != after;
}

} // namespace

// The centre is not owned: it has to stay alive for as long as this instance can report changes.
UserDefaults::UserDefaults(const QString &iniFilePath, NotificationCenter *center)
    : settings_(std::make_unique<LockedSettings>(mutex_, iniFilePath)),
      center_(center ? center : &NotificationCenter::defaultCenter()), observers_(std::make_shared<ObserverList>()) {}

UserDefaults::UserDefaults(NotificationCenter *center)
    : settings_(std::make_unique<LockedSettings>(mutex_)),
      center_(center ? center : &NotificationCenter::defaultCenter()), observers_(std::make_shared<ObserverList>()) {}

// Writes what is still pending. A failure is not reported from here; a caller that needs the error
// calls synchronize() first.
UserDefaults::~UserDefaults() {
    std::lock_guard lock(mutex_);
    settings_->sync();
}

UserDefaults &UserDefaults::standard() {
    // nullptr picks the NotificationCenter* constructor, since a pointer conversion is preferred
    // to building a QString. That constructor obtains the default centre, which is thus complete
    // before this object and destroyed after it.
    static UserDefaults defaults(nullptr);
    return defaults;
}

QVariant UserDefaults::effectiveLocked(const QString &key) const {
    const QVariant stored = settings_->value(key);
    if (stored.isValid())
        return stored;
    return registered_.value(key);
}

QVariant UserDefaults::objectForKey(const QString &key) const {
    std::lock_guard lock(mutex_);
    return effectiveLocked(key);
}

QString UserDefaults::stringForKey(const QString &key) const {
    const QVariant v = objectForKey(key);
    // Only text, byte arrays, booleans and these numbers are given as text. Other types, such as
    // dates and lists, read as a null string even where QVariant could convert them.
    switch (v.metaType().id()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return v.toString();
    default:
        return {};
    }
}

qint64 UserDefaults::integerForKey(const QString &key) const {
    const QVariant v = objectForKey(key);
    if (v.metaType().id() == QMetaType::QString) {
        // The INI store gives every scalar back as text, booleans as "true" and "false".
        const QString s = v.toString().trimmed().toLower();
        // These words are no numbers and would read as 0 below, which is already the right answer
        // for "false". Text such as "3.7" fails the integer conversion and also gives 0.
        if (s == QLatin1String("true") || s == QLatin1String("yes"))
            return 1;
    }
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? n : 0;
}

double UserDefaults::doubleForKey(const QString &key) const {
    bool ok = false;
    const double d = objectForKey(key).toDouble(&ok);
    return ok ? d : 0.0;
}

bool UserDefaults::boolForKey(const QString &key) const {
    const QVariant v = objectForKey(key);
    if (v.metaType().id() == QMetaType::QString) {
        // The INI store gives every scalar back as text.
        const QString s = v.toString().trimmed().toLower();
        bool ok = false;
        const qint64 n = s.toLongLong(&ok);
        if (ok)
            return n != 0;
        // Stricter than QVariant::toBool(), which takes text other than "", "0" and "false" as
        // true: here "2" is true through the number above, while "no" and "on" are both false.
        return s == QLatin1String("true") || s == QLatin1String("yes");
    }
    return v.toBool();
}

bool UserDefaults::hasStoredValue(const QString &key) const {
    std::lock_guard lock(mutex_);
    return settings_->contains(key);
}

void UserDefaults::setValue(const QString &key, const QVariant &value) {
    QVariant after;
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        // With a default of 5, removing a stored 7 goes from 7 to 5 and notifies; storing 5 where
        // nothing was stored reads 5 both times and does not, though the key now has a stored
        // value.
        const QVariant before = effectiveLocked(key);
        if (value.isValid())
            settings_->setValue(key, value);
        else
            settings_->remove(key);
        after = effectiveLocked(key);
        changed = differs(before, after);
    }
    // mutex_ is not recursive, so a callback that read a setting while it was still held would
    // deadlock.
    if (changed)
        notify({key}, {{key, after}});
}

void UserDefaults::removeObject(const QString &key) {
    setValue(key, QVariant());
}

void UserDefaults::registerDefaults(const QVariantMap &defaults) {
    QStringList changed;
    QVariantMap newValues;
    {
        std::lock_guard lock(mutex_);
        for (auto it = defaults.begin(); it != defaults.end(); ++it) {
            // A stored value hides the new default: with 7 stored, registering 5 reads 7 before
            // and after, and the key is left out of the report.
            const QVariant before = effectiveLocked(it.key());
            registered_.insert(it.key(), it.value());
            const QVariant after = effectiveLocked(it.key());
            if (differs(before, after)) {
                changed.append(it.key());
                newValues.insert(it.key(), after);
            }
        }
    }
    if (!changed.isEmpty())
        notify(changed, newValues);
}

QVariantMap UserDefaults::registeredDefaults() const {
    std::lock_guard lock(mutex_);
    return registered_;
}

Status UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    // Values that others wrote to the file may come in here; they are not compared with the
    // earlier ones, so no observer is called for them.
    settings_->sync();
    switch (settings_->status()) {
    case QSettings::NoError:
        return Status::success();
    case QSettings::AccessError:
        return Error::make(
            QStringLiteral("pravon.UserDefaults"), 1,
            QStringLiteral("The settings file %1 cannot be written.").arg(settings_->fileName()));
    case QSettings::FormatError:
        return Error::make(QStringLiteral("pravon.UserDefaults"), 2,
                           QStringLiteral("The settings file %1 is malformed.").arg(settings_->fileName()));
    }
    return Status::success();
}

Observation UserDefaults::observeValue(const QString &key, ChangeCallback callback) {
    auto entry = std::make_shared<ObserverList::Entry>();
    entry->key = key;
    entry->callback = std::move(callback);
    {
        std::lock_guard lock(observers_->mutex);
        observers_->entries.push_back(entry);
    }
    std::weak_ptr<ObserverList> weakList = observers_;
    return Observation([weakList, entry] {
        // Cleared before the entry is erased, so that a notify() already working from its own copy
        // of the list skips this entry unless the call has begun.
        entry->active.store(false);
        if (auto list = weakList.lock()) {
            std::lock_guard lock(list->mutex);
            std::erase(list->entries, entry);
        }
    });
}

// Call without mutex_ held. The values were captured under the lock by the writer, so a callback
// gets the result of its own change even if another thread has since written the key.
void UserDefaults::notify(const QStringList &changedKeys, const QVariantMap &newValues) {
    std::vector<std::shared_ptr<ObserverList::Entry>> entries;
    {
        std::lock_guard lock(observers_->mutex);
        entries = observers_->entries;
    }
    for (const QString &key : changedKeys) {
        // Goes key by key: an observer of every key is called twice when two keys changed, while
        // the centre gets a single post.
        for (const auto &e : entries) {
            if ((e->key.isEmpty() || e->key == key) && e->active.load() && e->callback)
                e->callback(key, newValues.value(key));
        }
    }
    // Posting a UserDefaults pointer records that exact type, which as<UserDefaults>() needs in
    // order to return the sender.
    center_->post(DidChangeNotification, NotificationObject(this), {{ChangedKeysKey, changedKeys}});
}

} // namespace pravon
