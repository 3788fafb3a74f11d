#include "app/shell/standins/TVKComponentSignatureChecker.h"

#include <QFileInfo>
#include <QTimer>

namespace pravon {

TVKComponentSignatureChecker::TVKComponentSignatureChecker(const QString &componentPath, QObject *parent)
    : QObject(parent), path_(componentPath) {}

void TVKComponentSignatureChecker::obtainSignatureInfoWithCompletion(std::function<void(std::optional<QVariantMap>)> completion) {
    QTimer::singleShot(0, this, [this, completion = std::move(completion)] {
        if (cancelled_ || !completion)
            return;
        if (!QFileInfo::exists(path_)) {
            completion(std::nullopt);
            return;
        }
        completion(QVariantMap{{QStringLiteral("ComponentPath"), path_}});
    });
}

void TVKComponentSignatureChecker::cancel() { cancelled_ = true; }

} // namespace pravon
