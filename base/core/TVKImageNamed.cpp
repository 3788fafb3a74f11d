#include "base/core/TVKImageNamed.h"

#include "platform/foundation/Bundle.h"

namespace pravon {

QImage TVKImageNamed(const QString &name) {
    if (name.isEmpty())
        return {};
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

} // namespace pravon
