// Merging a collection into one element per identifier, choosing among elements with the same
// identifier by a comparator. Stateless; runs on the caller's thread.
#pragma once

#include "base/core/TVKIdentityObject.h"

#include <QList>
#include <QVariant>
#include <algorithm>
#include <functional>
#include <optional>

namespace pravon {

class TVKObjectsMerge {
public:
    template <typename T>
    using IdentifierBlock = std::function<QVariant(const T &)>;
    // Answers -1 (ascending), 0 (same) or 1 (descending) for (kept, candidate).
    template <typename T>
    using Comparator = std::function<int(const T &, const T &)>;

    // The surviving elements, one per identity, or nullopt when either block is empty.
    // Elements are taken in order; a later element replaces the kept one of its identity only
    // when the comparator answers ascending (-1) for (kept, later). So with a version
    // comparator the highest version survives, and of equal ones the first. The survivors come
    // in the order in which their identity first appeared (the order carries no meaning).
    template <typename T>
    static std::optional<QList<T>> mergeObjects(const QList<T> &objects, const IdentifierBlock<T> &identifier,
                                                const Comparator<T> &comparator) {
        if (!identifier || !comparator)
            return std::nullopt;
        QList<TVKIdentityObject<T>> kept;
        mergeInto(kept, objects, identifier, comparator);
        QList<T> result;
        result.reserve(kept.size());
        for (const auto &wrapper : kept)
            result.append(wrapper.representedObject());
        return result;
    }

    // The same merge, with the survivors ordered by their own input index: an element that
    // replaced an earlier one stands at its own, later, position.
    template <typename T>
    static std::optional<QList<T>> mergeOrderedObjects(const QList<T> &objects,
                                                       const IdentifierBlock<T> &identifier,
                                                       const Comparator<T> &comparator) {
        if (!identifier || !comparator)
            return std::nullopt;
        struct Indexed {
            T original_object;
            qsizetype index;
        };
        QList<Indexed> indexed;
        indexed.reserve(objects.size());
        for (qsizetype i = 0; i < objects.size(); ++i)
            indexed.append(Indexed{objects.at(i), i});
        QList<TVKIdentityObject<Indexed>> kept;
        mergeInto<Indexed>(
            kept, indexed, [&](const Indexed &e) { return identifier(e.original_object); },
            [&](const Indexed &a, const Indexed &b) { return comparator(a.original_object, b.original_object); });
        std::sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) {
            return a.representedObject().index < b.representedObject().index;
        });
        QList<T> result;
        result.reserve(kept.size());
        for (const auto &wrapper : kept)
            result.append(wrapper.representedObject().original_object);
        return result;
    }

private:
    template <typename T>
    static void mergeInto(QList<TVKIdentityObject<T>> &kept, const QList<T> &objects,
                          const std::function<QVariant(const T &)> &identifier,
                          const std::function<int(const T &, const T &)> &comparator) {
        for (const T &object : objects) {
            TVKIdentityObject<T> wrapper(object, identifier(object));
            auto it = std::find(kept.begin(), kept.end(), wrapper);
            if (it == kept.end()) {
                kept.append(std::move(wrapper));
            } else if (comparator(it->representedObject(), object) < 0) {
                *it = std::move(wrapper);
            }
        }
    }
};

} // namespace pravon
