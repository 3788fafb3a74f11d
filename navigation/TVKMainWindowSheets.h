// Showing a window as a sheet of another window (window-modal, attached to it) with a completion
// that receives the return code, and ending it with or without a code. Sheet return codes: OK 1,
// Cancel 0; a sheet ended by the program rather than by the user gets ProgramEndCode, which never
// reaches a completion. A dialog shown as a sheet ends itself when it is accepted (1) or rejected
// (0); closing any other sheet window counts as Cancel.
// Also the scrollable-content queries of a main window. Free functions, main thread only; the
// registry of open sheets holds the sheets weakly and owns the completions.
#pragma once

#include <QList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <limits>

class QScrollArea;

namespace pravon {

using TVKSheetCompletionHandler = std::function<void(qint64 returnCode)>;

namespace TVKMainWindowSheets {

constexpr qint64 ProgramEndCode = std::numeric_limits<qint64>::min();
constexpr qint64 com_qz_tarvik_OKReturnCode() { return 1; }
constexpr qint64 com_qz_tarvik_cancelReturnCode() { return 0; }

// Every window of this platform offers block-based sheets.
bool com_qz_tarvik_sheetDisplayingSupportedByWindow(QWidget *window);
// Shows the sheet attached to the window; nothing happens for a null sheet or window.
void com_qz_tarvik_beginSheet(QWidget *window, QWidget *sheet, TVKSheetCompletionHandler completionHandler);
// Ends the sheet without calling its completion (program-end code).
void com_qz_tarvik_endSheet(QWidget *window, QWidget *sheet);
// Ends the sheet with the code, which reaches the completion unless it is ProgramEndCode.
void com_qz_tarvik_endSheet(QWidget *window, QWidget *sheet, qint64 returnCode);
// The sheets currently attached to the window, oldest first.
QList<QWidget *> sheetsOfWindow(QWidget *window);

// Whether a direct child of the window's central widget is a scroll area, and the last such one.
bool com_qz_scrollableContent(QWidget *window);
QScrollArea *com_qz_scrollView(QWidget *window);

} // namespace TVKMainWindowSheets

} // namespace pravon
