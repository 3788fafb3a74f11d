// Runs a blocking check on the global thread pool and hands its result to a callback on the
// thread of a context object (through that thread's event loop). Deleting the returned watcher
// (or the context) before the result arrives drops the result; the work itself holds only
// copies of its inputs, so it may outlive both. TVKDropBackgroundCheck() drops a check's result
// that way. Header-only.
#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <functional>
#include <memory>

namespace pravon {

template <typename T>
QFutureWatcher<T> *TVKBackgroundCheck(QObject *context, std::function<T()> work, std::function<void(T)> done) {
    auto promise = std::make_shared<QPromise<T>>();
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)] {
        T result = watcher->result();
        watcher->deleteLater();
        done(std::move(result));
    });
    watcher->setFuture(promise->future());
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
        promise->addResult(work());
        promise->finish();
    });
    return watcher;
}

// Drops the check under way, if any: its result is not handed on, and `watcher` becomes null.
template <typename T> void TVKDropBackgroundCheck(QPointer<QFutureWatcher<T>> &watcher) {
    if (!watcher)
        return;
    watcher->disconnect();
    watcher->deleteLater();
    watcher = nullptr;
}

} // namespace pravon
