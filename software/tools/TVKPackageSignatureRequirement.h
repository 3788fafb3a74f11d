// Whose signature a downloaded software package must carry: the signing origin (Pravon's own)
// and the trust anchors its signer must chain to. A plain value; any thread.
#pragma once

#include "software/tools/TVKSignatureTrust.h"

#include <QString>

namespace pravon {

struct TVKPackageSignatureRequirement {
    QString signingOrigin;
    TVKSignatureTrust trust;
};

} // namespace pravon
