// Filtering and mapping of lists and sets with blocks. Stateless; runs on the caller's thread.
// An empty block gives an empty result.
#pragma once

#include <QList>
#include <QSet>
#include <functional>
#include <optional>

namespace pravon::TVKFunctionalExtensions {

// The elements, in order, for which the block answers true.
template <typename T>
QList<T> com_qz_tarvik_filteredArrayUsingBlock(const QList<T> &array, const std::function<bool(const T &)> &block) {
    QList<T> result;
    if (!block)
        return result;
    for (const T &element : array)
        if (block(element))
            result.append(element);
    return result;
}

// The block's result for each element and its index, in order. A block that has nothing for
// an element answers nullopt, which is kept as an empty entry, so the result is as long as the
// input.
template <typename R, typename T>
QList<std::optional<R>> com_qz_tarvik_mappedArrayApplyingBlock(
    const QList<T> &array, const std::function<std::optional<R>(const T &, qsizetype)> &block) {
    QList<std::optional<R>> result;
    if (!block)
        return result;
    result.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i)
        result.append(block(array.at(i), i));
    return result;
}

// The members for which the block answers true.
template <typename T>
QSet<T> com_qz_tarvik_filteredSetUsingBlock(const QSet<T> &set, const std::function<bool(const T &)> &block) {
    QSet<T> result;
    if (!block)
        return result;
    for (const T &member : set)
        if (block(member))
            result.insert(member);
    return result;
}

// The block's results. R is a type with a null value (QVariant, QString, a pointer): a member
// the block has nothing for contributes that null value, once, like any other result.
template <typename R, typename T>
QSet<R> com_qz_tarvik_mappedSetApplyingBlock(const QSet<T> &set, const std::function<R(const T &)> &block) {
    QSet<R> result;
    if (!block)
        return result;
    for (const T &member : set)
        result.insert(block(member));
    return result;
}

} // namespace pravon::TVKFunctionalExtensions
