// Obtains the code-signing information of a component (a program or bundle) and hands it to a
// completion on the main thread; nothing when none can be obtained. cancel() stops a running
// check (its completion is not called).
// Stand-in: the detached-signature check against the configured trust anchors comes with the
// software components subsystem. Until then the information holds only the component's path
// ("ComponentPath") and no signing origin, so that a development build starts.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace pravon {

class TVKComponentSignatureChecker : public QObject {
    Q_OBJECT
public:
    explicit TVKComponentSignatureChecker(const QString &componentPath, QObject *parent = nullptr);
    void obtainSignatureInfoWithCompletion(std::function<void(std::optional<QVariantMap>)> completion);
    void cancel();

private:
    QString path_;
    bool cancelled_ = false;
};

} // namespace pravon
