#include "base/images/TVKImageNamed.h"

#include "platform/foundation/Bundle.h"

#include <QHash>
#include <mutex>

namespace pravon {

namespace {

QImage lookUp(const QString &name) {
    const Bundle &bundle = Bundle::mainBundle();
    for (const QString &folder : {QString(), QStringLiteral("images")}) {
        for (const QString &type : {QStringLiteral("png"), QString()}) {
            const QString path = bundle.pathForResource(name, type, folder);
            if (path.isEmpty())
                continue;
            QImage image(path);
            if (!image.isNull())
                return image;
        }
    }
    return {};
}

// The names asked for are the program's own, a few dozen; past this many, further names are
// looked up on every call rather than kept.
constexpr qsizetype kMaxCachedNames = 512;

} // namespace

QImage TVKImageNamed(const QString &name) {
    if (name.isEmpty())
        return {};
    static std::mutex mutex;
    static QHash<QString, QImage> cache;
    {
        const std::lock_guard lock(mutex);
        const auto found = cache.constFind(name);
        if (found != cache.constEnd())
            return *found;
    }
    // Decoded outside the lock: two threads asking for a new name at once may both decode it.
    const QImage image = lookUp(name);
    const std::lock_guard lock(mutex);
    if (cache.size() < kMaxCachedNames)
        cache.insert(name, image);
    return image;
}

} // namespace pravon
