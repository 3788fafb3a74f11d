// The control kit's side of web setup: the fonts and colour the task host hands the plug-ins as
// "StyleAttributes", and the fonts, colours and control factories of the local setup-task
// plug-in's presentation options. The controls a factory makes belong to the parent given; the
// pop-up button, radio button and text fields can be marked for an invalid value.
// Threads: the main thread (the kit's shared tables). Owns nothing.
#pragma once

#include "websetup/TVKLocalSetupTaskPresentation.h"

#include <QVariantMap>

namespace pravon {

class TVKWebSetupControlKitStyle {
public:
    static QVariantMap taskHostStyleAttributes();
    static TVKPresentationStyle presentationStyle();
};

} // namespace pravon
