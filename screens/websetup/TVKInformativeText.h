// Informative text as the setup tasks' view hosts show it (the web-setup screen and the local
// setup-task screen): a task hands rich text whose runs may carry a text style
// (IKytoTaskViewHost::TextStyleProperty); a styled run gets the info font of its style, and a
// text without any styled run is enlarged instead: every run gets the system font of its point
// size times Scale, rounded up (a run without a size: the system's default), and every
// paragraph's proportional line height its multiple times Scale, rounded down to a whole
// multiple (below one: single spacing).
//
// Stateless; the main thread (fonts). The answered document is the caller's.
#pragma once

#include <QFont>
#include <memory>

class QTextDocument;

namespace pravon {

class TVKInformativeText {
public:
    static constexpr double Scale = 1.23;

    // A copy of the text, adjusted; an empty text is copied as it is.
    static std::unique_ptr<QTextDocument> adjusted(const QTextDocument &text);
    // "Helvetica Neue" bold of 16 points, else the bold system font of 16 points.
    static QFont titleFont();
    // "Helvetica Neue" of 14 points, else the system font of 14 points.
    static QFont primaryFont();
};

} // namespace pravon
