// Outside text (network, device, service and queue names, plug-in and server messages) shown as
// itself where a widget would read it otherwise: a button or check-box title takes "&" as the
// mark of a keyboard mnemonic, and a tool tip that looks like markup is rendered as rich text
// (images loaded from the paths it names, links). Labels and alerts need no help: the interface
// files and TVKAlert show their texts as plain text. Any thread; owns nothing.
#pragma once

#include <QString>

namespace pravon::TVKPlainText {

// The title that shows `text` as it is on a button or check box: every "&" doubled, so that
// "AT&T Wi-Fi" shows its ampersand and makes no Alt+T shortcut.
QString buttonTitle(const QString &text);
// The tool tip that shows `text` as it is: the text itself, or, when it looks like markup, rich
// text that holds it escaped. Empty stays empty, so that no tip is shown.
QString toolTip(const QString &text);

} // namespace pravon::TVKPlainText
