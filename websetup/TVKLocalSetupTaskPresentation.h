// The presentation options the local setup-task plug-in gets with a resolve: 41 entries of
// spacings, flags, the control kit's fonts and colours, the text attributes of titles,
// descriptions, error labels and links, and the controls it may make (their class names as
// values, their factories beside them). The fonts, colours and factories come from the control
// kit through TVKPresentationStyle, which the application fills; without one (no widgets) those
// entries are present and empty.
//
// Threads: any thread; pure. Owns nothing.
#pragma once

#include "websetup/plugins/IKytoTaskPlugIn.h"

#include <QVariant>

namespace pravon {

// The control kit's side: each font and colour as a QVariant (QFont, QColor), and a factory per
// control class key ("Kyto...ClassPresentation" of a control).
struct TVKPresentationStyle {
    QVariant headerFont, descriptionRegularFont, descriptionSmallFont, inlineLinkFont, smallInlineLinkFont;
    QVariant primaryTextColor, disabledBackgroundColor, errorIndicationColor, linkTextColor;
    QMap<QString, KytoPresentationOptions::ControlFactory> controlFactories;
};

class TVKLocalSetupTaskPresentation {
public:
    // The keys of a text-attribute dictionary: the font, the foreground colour, the paragraph's
    // alignment (a Qt::Alignment value), the cursor over the text (a Qt::CursorShape value) and
    // the underline style (0: none).
    static inline const QString FontAttribute = QStringLiteral("font");
    static inline const QString ForegroundColorAttribute = QStringLiteral("foregroundColor");
    static inline const QString ParagraphAlignmentAttribute = QStringLiteral("paragraphAlignment");
    static inline const QString CursorAttribute = QStringLiteral("cursor");
    static inline const QString UnderlineStyleAttribute = QStringLiteral("underlineStyle");

    // The control class keys with the control kit's class that each names.
    static const QList<std::pair<QString, QString>> &controlClasses();
    static KytoPresentationOptions presentationOptions(const TVKPresentationStyle &style);
};

} // namespace pravon
