#include "navigation/TVKMainWindowSheets.h"

#include <QDialog>
#include <QEvent>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QScrollArea>

namespace pravon::TVKMainWindowSheets {

namespace {

struct SheetRecord {
    QPointer<QWidget> window;
    QPointer<QWidget> sheet;
    TVKSheetCompletionHandler handler;
    QMetaObject::Connection finished;
};

std::vector<SheetRecord> &registry() {
    static std::vector<SheetRecord> records;
    return records;
}

// Ends the sheet when the user closes a sheet window that is not a dialog.
class SheetCloseWatcher : public QObject {
public:
    explicit SheetCloseWatcher(QWidget *sheet) : QObject(sheet) { sheet->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Close) {
            auto *sheet = static_cast<QWidget *>(watched);
            for (const auto &r : registry())
                if (r.sheet == sheet) {
                    QWidget *window = r.window;
                    com_qz_tarvik_endSheet(window, sheet, com_qz_tarvik_cancelReturnCode());
                    break;
                }
        }
        return false;
    }
};

std::optional<SheetRecord> take(QWidget *window, QWidget *sheet) {
    auto &records = registry();
    std::erase_if(records, [](const SheetRecord &r) { return !r.sheet; });
    for (auto it = records.begin(); it != records.end(); ++it)
        if (it->sheet == sheet && it->window == window) {
            SheetRecord record = std::move(*it);
            records.erase(it);
            return record;
        }
    return std::nullopt;
}

} // namespace

bool com_qz_tarvik_sheetDisplayingSupportedByWindow(QWidget *) { return true; }

void com_qz_tarvik_beginSheet(QWidget *window, QWidget *sheet, TVKSheetCompletionHandler completionHandler) {
    if (!sheet || !window)
        return;
    // A sheet shown again replaces its earlier record without running it.
    take(window, sheet);
    SheetRecord record{window, sheet, std::move(completionHandler), {}};
    if (sheet->parentWidget() != window)
        sheet->setParent(window, Qt::Sheet | Qt::Dialog);
    else
        sheet->setWindowFlags(Qt::Sheet | Qt::Dialog);
    sheet->setWindowModality(Qt::WindowModal);
    if (auto *dialog = qobject_cast<QDialog *>(sheet); dialog && !sheet->property("tvkSheetOwnResult").toBool()) {
        QPointer<QWidget> windowRef = window;
        record.finished = QObject::connect(dialog, &QDialog::finished, dialog, [windowRef, dialog](int result) {
            com_qz_tarvik_endSheet(windowRef, dialog, result == QDialog::Accepted ? com_qz_tarvik_OKReturnCode()
                                                                                  : com_qz_tarvik_cancelReturnCode());
        });
    } else if (!sheet->property("tvkSheetOwnResult").toBool() && !sheet->property("tvkSheetCloseWatched").toBool()) {
        sheet->setProperty("tvkSheetCloseWatched", true);
        new SheetCloseWatcher(sheet);
    }
    registry().push_back(std::move(record));
    // Centred over the top of the window, as a sheet hangs from it.
    sheet->adjustSize();
    sheet->move(window->geometry().center().x() - sheet->width() / 2, window->geometry().top());
    sheet->show();
    sheet->raise();
}

void com_qz_tarvik_endSheet(QWidget *window, QWidget *sheet) {
    com_qz_tarvik_endSheet(window, sheet, ProgramEndCode);
}

void com_qz_tarvik_endSheet(QWidget *window, QWidget *sheet, qint64 returnCode) {
    if (!sheet)
        return;
    auto record = take(window, sheet);
    if (!record)
        return;
    QObject::disconnect(record->finished);
    sheet->hide();
    if (returnCode != ProgramEndCode && record->handler)
        record->handler(returnCode);
}

QList<QWidget *> sheetsOfWindow(QWidget *window) {
    QList<QWidget *> out;
    for (const auto &r : registry())
        if (r.window == window && r.sheet)
            out.append(r.sheet);
    return out;
}

bool com_qz_scrollableContent(QWidget *window) { return com_qz_scrollView(window) != nullptr; }

QScrollArea *com_qz_scrollView(QWidget *window) {
    auto *mainWindow = qobject_cast<QMainWindow *>(window);
    QWidget *content = mainWindow ? mainWindow->centralWidget() : window;
    if (!content)
        return nullptr;
    QScrollArea *last = nullptr;
    for (QObject *child : content->children())
        if (auto *area = qobject_cast<QScrollArea *>(child))
            last = area;
    return last;
}

} // namespace pravon::TVKMainWindowSheets
