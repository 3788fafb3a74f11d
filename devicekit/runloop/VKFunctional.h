// The kit's list filter. Stateless; any thread.
#pragma once

#include <QList>
#include <functional>

namespace pravon {

class VKFunctional {
public:
    // The elements, in order, for which `test` answers true; an empty test gives an empty list.
    template <typename T>
    static QList<T> filterArray(const QList<T> &array, const std::function<bool(const T &)> &test) {
        QList<T> result;
        if (!test)
            return result;
        for (const T &element : array)
            if (test(element))
                result.append(element);
        return result;
    }
};

} // namespace pravon
