/*
 * Reads and writes to-dos in the calendar service through the looked-up library functions. Reads
 * go out at once; saves and removals are queued in pending_ and sent in order by commit(). Both
 * get their connection from client(), which keeps one per task list and refuses after a cancel. A
 * failed call goes through callFailed(), which drops the list's connection unless the calendar
 * itself answered, so that a later call connects anew. Removals are limited to to-dos that carry
 * our mark, tested both when they are queued and when they are sent.
 */
#include "platform/tasks/EdsTaskStore.h"

#include "platform/tasks/EdsTaskLibrary.h"
#include "platform/tasks/TaskCalendarText.h"

#include <QSet>

namespace pravon {

namespace {

// Null when the library could not be loaded; the reason is dropped here, so callers report
// Unavailable or return nothing.
const EdsTaskLibrary *library() {
    const Result<const EdsTaskLibrary *> &loaded = EdsTaskLibrary::load();
    return loaded.ok() ? loaded.value() : nullptr;
}

Error edsStoreError(ITaskStore::ErrorCode code, const QString &description) {
    return Error::make(ITaskStore::ErrorDomain, code, description);
}

// The store's error as ours; the GError is freed.
Error takeError(const EdsTaskLibrary &lib, GError *error, const QString &step) {
    // Copied before the GError that owns the message is freed.
    const QString message =
        error && error->message ? QString::fromUtf8(error->message) : QStringLiteral("no reason given");
    if (error)
        lib.error_free(error);
    // Both texts go in through one arg() call, so a percent sign and digit inside the step, such
    // as from a list identifier, is not taken for a placeholder.
    return edsStoreError(ITaskStore::Failed, QStringLiteral("%1: %2").arg(step, message));
}

// Null, which the library gives for a missing property, becomes a null QString.
QString text(const gchar *value) {
    return value ? QString::fromUtf8(value) : QString();
}

// A GObject reference, released when it goes.
template <typename T> std::shared_ptr<T> owned(const EdsTaskLibrary &lib, T *object) {
    // A shared_ptr built with a deleter runs it even for a null object, hence the test inside. The
    // deleter keeps a reference to the table, which must outlive the pointer; the table from
    // load() lasts as long as the process.
    return std::shared_ptr<T>(object, [&lib](T *o) {
        if (o)
            lib.object_unref(o);
    });
}

TaskList listOf(const EdsTaskLibrary &lib, ESource *source) {
    return TaskList{text(lib.source_get_uid(source)), text(lib.source_get_display_name(source))};
}

// Follows the alarm's TRIGGER property to its value and then to its time; nullopt when a link is
// missing or the trigger holds no absolute time.
std::optional<QDateTime> alarmDate(const EdsTaskLibrary &lib, ICalComponent *alarm) {
    const auto trigger = owned(lib, lib.component_get_first_property(alarm, I_CAL_TRIGGER_PROPERTY));
    if (!trigger)
        return std::nullopt;
    const auto value = owned(lib, lib.property_get_trigger(trigger.get()));
    if (!value)
        return std::nullopt;
    const auto time = owned(lib, lib.trigger_get_time(value.get()));
    if (!time || lib.time_is_null_time(time.get()))
        return std::nullopt; // relative to the start or due date
    // The time is read as UTC and returned as UTC, so the local time zone plays no part.
    return QDateTime::fromSecsSinceEpoch(
        qint64(lib.time_as_timet_with_zone(time.get(), lib.timezone_get_utc_timezone())), Qt::UTC);
}

// The to-do of a VTODO component; nullopt for any other component.
std::optional<TaskItem> taskOf(const EdsTaskLibrary &lib, ICalComponent *component,
                               const QString &listIdentifier) {
    if (!component || lib.component_isa(component) != I_CAL_VTODO_COMPONENT)
        return std::nullopt;
    TaskItem task;
    task.identifier = text(lib.component_get_uid(component));
    task.listIdentifier = listIdentifier;
    task.title = text(lib.component_get_summary(component));
    task.notes = text(lib.component_get_description(component));
    // An alarm without an absolute date still adds an entry, an invalid QDateTime, so the list has
    // as many entries as the to-do has alarms. Two alarms, one of them relative, give one valid
    // and one invalid date. The component itself keeps the position of this walk, so nothing
    // inside the loop may start another walk over its alarms.
    for (auto alarm = owned(lib, lib.component_get_first_component(component, I_CAL_VALARM_COMPONENT)); alarm;
         alarm = owned(lib, lib.component_get_next_component(component, I_CAL_VALARM_COMPONENT)))
        task.alarmDates << alarmDate(lib, alarm.get()).value_or(QDateTime());
    for (auto property = owned(lib, lib.component_get_first_property(component, I_CAL_X_PROPERTY)); property;
         property = owned(lib, lib.component_get_next_property(component, I_CAL_X_PROPERTY))) {
        // Name and value must both match: an X property with our name but another value does not
        // make the to-do ours.
        if (text(lib.property_get_x_name(property.get())).toLatin1() == TaskCalendarText::MarkProperty &&
            text(lib.property_get_x(property.get())).toLatin1() == TaskCalendarText::MarkValue)
            task.madeByUs = true;
    }
    return task;
}

} // namespace

EdsTaskStore::EdsTaskStore(std::shared_ptr<void> registry) : registry_(std::move(registry)) {}

EdsTaskStore::~EdsTaskStore() = default;

void EdsTaskStore::requestAccessToTasks(AccessCompletion completion) {
    // The user's own store over the user's own bus: there is no right to ask for.
    if (completion)
        completion(true, std::nullopt);
}

// Gives nullopt also when the default list exists but is disabled or its source is not a task
// list.
std::optional<TaskList> EdsTaskStore::defaultTaskList() {
    const EdsTaskLibrary *lib = library();
    if (!lib || !registry_)
        return std::nullopt;
    const auto source = owned(
        *lib, lib->source_registry_ref_default_task_list(static_cast<ESourceRegistry *>(registry_.get())));
    if (!source || !lib->source_get_enabled(source.get()) ||
        !lib->source_has_extension(source.get(), E_SOURCE_EXTENSION_TASK_LIST))
        return std::nullopt;
    return listOf(*lib, source.get());
}

// An empty answer can mean that there are no enabled lists or that the library or registry is not
// there.
QList<TaskList> EdsTaskStore::taskLists() {
    QList<TaskList> lists;
    const EdsTaskLibrary *lib = library();
    if (!lib || !registry_)
        return lists;
    GList *sources = lib->source_registry_list_enabled(static_cast<ESourceRegistry *>(registry_.get()),
                                                       E_SOURCE_EXTENSION_TASK_LIST);
    for (GList *entry = sources; entry; entry = entry->next)
        lists << listOf(*lib, static_cast<ESource *>(entry->data));
    // The list comes with a reference on each source, so the elements are released along with the
    // list cells. listOf has copied the texts by then.
    lib->list_free_full(sources, lib->object_unref);
    return lists;
}

// Sets a flag that client() reads before it hands out a connection. A library call already under
// way runs to its end, since the calls are given no cancellable. The flag holds until resume().
void EdsTaskStore::cancel() {
    cancelled_ = true;
}

// Forgets the queued changes that were not sent; connections and the cancel flag stay as they are.
void EdsTaskStore::reset() {
    pending_.clear();
}

void EdsTaskStore::resume() {
    cancelled_ = false;
}

// Takes over the GError and turns it into our error. On return dropped, if given, tells whether
// the connection was given up, which the reads use to decide on a second try.
Error EdsTaskStore::callFailed(const QString &listIdentifier, void *gerror, const QString &step, bool *dropped) {
    const EdsTaskLibrary *lib = library();
    auto *error = static_cast<GError *>(gerror);
    // The calendar's own answer (no such to-do, say) leaves the client as it is; anything else
    // (the factory gone or restarted, a time-out) may have left it unusable.
    const bool calendarAnswer = error && lib && error->domain == lib->cal_client_error_quark();
    // A failure without a GError counts as a lost connection too.
    if (!calendarAnswer)
        clients_.remove(listIdentifier);
    if (dropped)
        *dropped = !calendarAnswer;
    if (!lib)
        return edsStoreError(Unavailable, QStringLiteral("the task store cannot be reached"));
    return takeError(*lib, error, step);
}

// Hands out the kept connection of a list or makes a new one. The cancel test comes before the
// look-up, so that a kept connection is refused as well. The caller's shared reference keeps the
// client alive even if callFailed() removes it from clients_ meanwhile.
Result<std::shared_ptr<void>> EdsTaskStore::client(const QString &listIdentifier) {
    // After a cancel nothing more is sent.
    if (cancelled_)
        return edsStoreError(Cancelled, QStringLiteral("cancelled"));
    if (const auto known = clients_.constFind(listIdentifier); known != clients_.constEnd())
        return *known;
    const EdsTaskLibrary *lib = library();
    if (!lib || !registry_)
        return edsStoreError(Unavailable, QStringLiteral("the task store cannot be reached"));
    const QByteArray uid = listIdentifier.toUtf8();
    const auto source = owned(*lib, lib->source_registry_ref_source(
                                        static_cast<ESourceRegistry *>(registry_.get()), uid.constData()));
    // An unknown identifier gives a null source; a source of another kind, such as a plain
    // calendar, is refused the same way.
    if (!source || !lib->source_has_extension(source.get(), E_SOURCE_EXTENSION_TASK_LIST))
        return edsStoreError(NoTaskList, QStringLiteral("no task list %1").arg(listIdentifier));
    GError *error = nullptr;
    EClient *connected =
        lib->cal_client_connect_sync(source.get(), E_CAL_CLIENT_SOURCE_TYPE_TASKS, ConnectSeconds, nullptr,
                                     &error);
    if (!connected) // not kept: the next call tries again
        return callFailed(listIdentifier, error, QStringLiteral("connecting to task list %1").arg(listIdentifier));
    // Holds the reference that the connect call returned. The lambda copies the pointer to the
    // table, not a reference to the local variable, because the client outlives this function.
    std::shared_ptr<void> client(connected, [lib](void *object) { lib->object_unref(object); });
    clients_.insert(listIdentifier, client);
    return client;
}

// Reads once, and a second time only if the first failure dropped the connection. The second read
// then connects anew; it gets no retry flag, so there is never a third.
std::optional<TaskItem> EdsTaskStore::taskWithIdentifier(const QString &listIdentifier,
                                                         const QString &identifier) {
    bool retry = false;
    std::optional<TaskItem> task = readTask(listIdentifier, identifier, &retry);
    return retry ? readTask(listIdentifier, identifier, nullptr) : task;
}

// Returns nullopt for a to-do that does not exist, for a failed call and after a cancel alike;
// retry is set only when the read call itself failed.
std::optional<TaskItem> EdsTaskStore::readTask(const QString &listIdentifier, const QString &identifier,
                                               bool *retry) {
    const EdsTaskLibrary *lib = library();
    Result<std::shared_ptr<void>> connected = client(listIdentifier);
    if (!lib || !connected.ok() || identifier.isEmpty())
        return std::nullopt;
    const QByteArray uid = identifier.toUtf8();
    ICalComponent *component = nullptr;
    GError *error = nullptr;
    if (!lib->cal_client_get_object_sync(static_cast<ECalClient *>(connected.value().get()), uid.constData(),
                                         nullptr, &component, nullptr, &error)) {
        // The error text is not needed, but the call must be made: it frees the GError and decides
        // whether the connection is kept.
        bool dropped = false;
        (void)callFailed(listIdentifier, error, QStringLiteral("reading to-do"), &dropped);
        if (retry)
            *retry = dropped;
        return std::nullopt;
    }
    // Releases the component on return; taskOf copies its texts into the TaskItem before that.
    const auto held = owned(*lib, component);
    return taskOf(*lib, component, listIdentifier);
}

// Same single second try as taskWithIdentifier, but the caller gets the error if it fails too.
Result<QList<TaskItem>> EdsTaskStore::tasksInList(const QString &listIdentifier) {
    bool retry = false;
    Result<QList<TaskItem>> tasks = readTasks(listIdentifier, &retry);
    return retry ? readTasks(listIdentifier, nullptr) : tasks;
}

Result<QList<TaskItem>> EdsTaskStore::readTasks(const QString &listIdentifier, bool *retry) {
    const EdsTaskLibrary *lib = library();
    Result<std::shared_ptr<void>> connected = client(listIdentifier);
    if (!connected.ok())
        return connected.error();
    GSList *components = nullptr;
    GError *error = nullptr;
    // The query is an expression that is true for every object, so the whole list comes back and
    // is filtered below.
    if (!lib->cal_client_get_object_list_sync(static_cast<ECalClient *>(connected.value().get()), "#t",
                                              &components, nullptr, &error)) {
        bool dropped = false;
        const Error failure =
            callFailed(listIdentifier, error, QStringLiteral("reading task list %1").arg(listIdentifier), &dropped);
        if (retry)
            *retry = dropped;
        return failure;
    }
    QList<TaskItem> tasks;
    // The limit counts the to-dos taken, not the entries seen: components that are not to-dos are
    // passed over without using it up.
    for (GSList *entry = components; entry && tasks.size() < MaxTasksRead; entry = entry->next)
        if (std::optional<TaskItem> task =
                taskOf(*lib, static_cast<ICalComponent *>(entry->data), listIdentifier))
            tasks << *task;
    // Frees the entries beyond the limit as well.
    lib->slist_free_full(components, lib->object_unref);
    return tasks;
}

// Queues a creation. With commitNow the whole queue is sent, including changes queued earlier;
// without it nothing reaches the calendar until commit().
Status EdsTaskStore::saveTask(const TaskItem &task, bool commitNow) {
    if (task.identifier.isEmpty() || task.listIdentifier.isEmpty())
        return edsStoreError(InvalidTask, QStringLiteral("a to-do needs an identifier and a list"));
    // Tried before queueing, so that a missing list or a cancel is reported here and leaves the
    // queue unchanged.
    Result<std::shared_ptr<void>> connected = client(task.listIdentifier);
    if (!connected.ok())
        return connected.error();
    // The mark is set whatever the caller passed, since a later removal is refused without it.
    TaskItem ours = task;
    ours.madeByUs = true;
    pending_ << Change{false, ours};
    return commitNow ? commit() : Status::success();
}

Status EdsTaskStore::removeTask(const TaskItem &task, bool commitNow) {
    bool pendingCreation = false;
    // The last queued change for the identifier decides: after a save the creation is pending,
    // after a save and a removal it is not.
    for (const Change &change : pending_)
        if (change.task.identifier == task.identifier)
            pendingCreation = !change.removal;
    // The calendar cannot know a to-do whose creation is still queued, so the question is left to
    // apply(), which asks once the creation has been sent.
    if (!pendingCreation) {
        const std::optional<TaskItem> current = taskWithIdentifier(task.listIdentifier, task.identifier);
        if (!current)
            return edsStoreError(NotFound, QStringLiteral("no to-do %1").arg(task.identifier));
        if (!current->madeByUs)
            return edsStoreError(NotOurs,
                                 QStringLiteral("the to-do %1 was not written by us").arg(task.identifier));
    }
    pending_ << Change{true, task};
    return commitNow ? commit() : Status::success();
}

Status EdsTaskStore::commit() {
    // The queue is emptied before anything is sent. The first failure ends the commit: changes
    // already sent stay in the calendar, and the rest are not queued again.
    const QList<Change> changes = std::exchange(pending_, {});
    // A client whose factory has gone (it died, or was restarted) is found before any change is
    // sent: the question drops it, and the changes go over a new connection.
    QSet<QString> probed;
    // One question per list is enough: changes for lists A, A and B ask twice. The answer is
    // ignored, as only its effect on the kept connection matters.
    for (const Change &change : changes) {
        if (probed.contains(change.task.listIdentifier))
            continue;
        probed.insert(change.task.listIdentifier);
        (void)readTask(change.task.listIdentifier, QString::fromLatin1(ProbeIdentifier), nullptr);
    }
    for (const Change &change : changes) {
        // After a cancel nothing more is sent (client() refuses).
        const Status applied = apply(change);
        if (!applied.ok())
            return applied;
    }
    return Status::success();
}

// Sends one change. A failure is returned without a second try, unlike the reads, though the
// connection may be dropped for the next call.
Status EdsTaskStore::apply(const Change &change) {
    const EdsTaskLibrary *lib = library();
    Result<std::shared_ptr<void>> connected = client(change.task.listIdentifier);
    if (!connected.ok())
        return connected.error();
    auto *calClient = static_cast<ECalClient *>(connected.value().get());
    const QByteArray uid = change.task.identifier.toUtf8();
    GError *error = nullptr;
    if (change.removal) {
        // The user may have changed it since: still ours, or left alone.
        const std::optional<TaskItem> current =
            taskWithIdentifier(change.task.listIdentifier, change.task.identifier);
        if (!current)
            return edsStoreError(NotFound, QStringLiteral("no to-do %1").arg(change.task.identifier));
        if (!current->madeByUs)
            return edsStoreError(
                NotOurs, QStringLiteral("the to-do %1 was not written by us").arg(change.task.identifier));
        // No recurrence is named and the mode is ALL, so a repeating to-do goes with all its
        // occurrences.
        if (!lib->cal_client_remove_object_sync(calClient, uid.constData(), nullptr, E_CAL_OBJ_MOD_ALL,
                                                E_CAL_OPERATION_FLAG_NONE, nullptr, &error))
            return callFailed(change.task.listIdentifier, error,
                              QStringLiteral("removing to-do %1").arg(change.task.identifier));
        return Status::success();
    }
    const QByteArray vtodo = TaskCalendarText::vtodo(change.task, QDateTime::currentDateTimeUtc());
    const auto component = owned(*lib, lib->component_new_from_string(vtodo.constData()));
    // Text that does not parse, or parses to something other than a single to-do, is stopped
    // before it reaches the calendar.
    if (!component || lib->component_isa(component.get()) != I_CAL_VTODO_COMPONENT)
        return edsStoreError(InvalidTask,
                             QStringLiteral("the to-do %1 cannot be written").arg(change.task.identifier));
    gchar *createdUid = nullptr;
    if (!lib->cal_client_create_object_sync(calClient, component.get(), E_CAL_OPERATION_FLAG_NONE,
                                            &createdUid, nullptr, &error))
        return callFailed(change.task.listIdentifier, error,
                          QStringLiteral("writing to-do %1").arg(change.task.identifier));
    // The call allocates this string for the caller; the identifier is already known from the
    // change, so it is only freed.
    lib->free(createdUid);
    return Status::success();
}

} // namespace pravon
