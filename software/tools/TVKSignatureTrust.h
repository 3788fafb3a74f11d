// The trust anchors that signatures of programs and packages must chain to: certificate files
// (PEM) named in the setting "SignatureTrustAnchors" (a list of paths, or one path). Nothing
// else is trusted: neither the system's certificate store nor certificates a signature carries.
// A plain value; any thread.
#pragma once

#include "platform/foundation/UserDefaults.h"

#include <QStringList>

namespace pravon {

class TVKSignatureTrust {
public:
    static inline const QString TrustAnchorsKey = QStringLiteral("SignatureTrustAnchors");

    TVKSignatureTrust() = default;
    explicit TVKSignatureTrust(QStringList anchorPaths) : anchorPaths_(std::move(anchorPaths)) {}

    // The anchors configured in the settings.
    static TVKSignatureTrust fromSettings(const UserDefaults &defaults = UserDefaults::standard());
    // The anchor a program of ours trusts when the settings name none: the certificate installed
    // with it (`installedAnchor`, relative to the folder of the program's executable) when that
    // file exists; else, only for a program that runs inside the build tree it was built in
    // (`buildTree`), that build tree's certificate (`buildTreeAnchor`, absolute). An installed
    // program never falls back to a path in the builder's tree (a file there may be anyone's):
    // without its installed certificate it trusts nothing.
    static QString defaultAnchorPath(const QString &programFolder, const QString &installedAnchor,
                                     const QString &buildTreeAnchor, const QString &buildTree);

    QStringList anchorPaths() const { return anchorPaths_; }

private:
    QStringList anchorPaths_;
};

} // namespace pravon
