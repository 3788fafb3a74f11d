// Walks Pravon's window as a person would, for the road tests: finds widgets by object name (the
// names of the .ui files) or accessible name, clicks and types with QTest's input events, waits for
// the screen whose view has a given object name to be on top, and photographs every screen it
// passes to test-output/screenshots/road-<n>/ (numbered in the order they were passed; a walk
// of road <n> that turns off it has a folder of its own, road-<n>-<turn>/).
// It never calls a screen's own operations: it reads which screen is on top and what the widgets
// show, and acts only through input events. The keyboard helpers reach a control as a person
// without a pointer does: Tab until it has the focus, then Space; Return for the default button;
// each key goes to the focused control of the active window, the window manager's part done by
// the walker (keyboardToWindowLeft). The keyboard helpers note what a person at the keyboard would
// be stuck with (keyProblems): the window that showed losing the keyboard with no other window
// taking it, the focus landing on Back, on nothing or on a container of controls (where a key does
// nothing) after a key (a sheet's key that closed it included) while the screen stays, and a Tab
// spent on such a container on the way to a control.
//
// A missing screen ends the walk at once: when Continue leads to the alert that says the next
// step is not available, walkTo() answers Missing with the alert's text, and the road fails with
// what is missing.
//
// Header-only. Threads: the main (GUI) thread. Owns nothing (the application delegate is the
// test's).
#pragma once

#include "app/shell/TVKAppDelegatePlus.h"
#include "base/logging/com_qz_tarvik_defaults.h"
#include "controls/TVKCollectionView.h"
#include "controls/TVKCollectionViewItem.h"
#include "controls/TVKQZStylePopUpButton.h"
#include "navigation/TVKFocusRing.h"
#include "navigation/TVKMainWindow.h"
#include "navigation/TVKNavigationController.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/TestPaths.h"

#include <QAbstractButton>
#include <QAbstractItemDelegate>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <optional>
#include <utility>

namespace pravon::test {

class RoadWalker {
public:
    RoadWalker(TVKAppDelegatePlus &app, int road, const QString &turn = {}) : app_(app), road_(road) {
        folder_ = outputDir() + QStringLiteral("/screenshots/road-%1").arg(road);
        if (!turn.isEmpty())
            folder_ += QLatin1Char('-') + turn;
        QDir(folder_).removeRecursively();
        QDir().mkpath(folder_);
        current() = this;
        lastHolder() = QApplication::activeWindow();
        // The window that had the keyboard last, as a window manager knows it.
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &watch_, [](QWindow *focused) {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (focused && top->windowHandle() == focused)
                    lastHolder() = top;
        });
    }
    ~RoadWalker() { current() = nullptr; }
    RoadWalker(const RoadWalker &) = delete;
    RoadWalker &operator=(const RoadWalker &) = delete;

    // The keys the keyboard helpers pressed, in order, each with the screen it was pressed on and
    // where the focus was after it ("screen: key (then on ...)"); text typed into a field is not
    // among them.
    QStringList keysPressed() const { return keysPressed_; }

    // What the keyboard helpers found stuck since the last call, and forgets it.
    QStringList takeKeyProblems() { return std::exchange(keyProblems_, {}); }

    TVKMainWindow *window() const { return app_.mainWindow(); }
    TVKNavigationController &nav() const { return *app_.rootController(); }
    QString folder() const { return folder_; }

    // The object name of the top screen's view (its .ui file's top widget), empty without one.
    QString topScreen() const {
        const auto top = nav().topController();
        return top && top->isViewLoaded() ? top->view()->objectName() : QString();
    }

    // A visible widget of that object name in any of the program's windows (the main window
    // first, then sheets and dialogs), or null.
    template <typename T = QWidget> T *find(const QString &objectName) const {
        for (QWidget *top : windows())
            for (T *w : top->findChildren<T *>(objectName))
                if (w->isVisible())
                    return w;
        return nullptr;
    }
    // A visible window (top-level widget) of that object name, or null.
    QWidget *findWindow(const QString &objectName) const {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->objectName() == objectName)
                return top;
        return nullptr;
    }
    // The last visible widget of type T in the visible window of that object name, once the window
    // shows one (within `ms`), or null.
    template <typename T>
    T *waitForInWindow(const QString &windowName, int ms = LongWaitLimitMs) const {
        T *found = nullptr;
        waitFor(
            [&] {
                if (QWidget *window = findWindow(windowName))
                    for (T *w : window->findChildren<T *>())
                        if (w->isVisible())
                            found = w;
                return found != nullptr;
            },
            ms);
        return found;
    }
    template <typename T = QWidget>
    T *waitForWidget(const QString &objectName, int ms = LongWaitLimitMs) const {
        T *found = nullptr;
        waitFor([&] { return (found = find<T>(objectName)) != nullptr; }, ms);
        return found;
    }

    // A left click in the middle of the widget (or at `at`), as the mouse gives it.
    static void click(QWidget *widget, std::optional<QPoint> at = std::nullopt) {
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at.value_or(widget->rect().center()));
    }
    // Waits until the toolbar's Continue is enabled; false when it stays disabled.
    bool continueEnabled(int ms = LongWaitLimitMs) const {
        QPushButton *button = window()->findChild<QPushButton *>(QStringLiteral("continueButton"));
        return button && waitFor([&] { return button->isVisible() && button->isEnabled(); }, ms);
    }
    // Presses the toolbar's Continue once it is enabled; false when it stays disabled.
    bool pressContinue(int ms = LongWaitLimitMs) {
        if (!continueEnabled(ms))
            return false;
        settle();
        click(window()->findChild<QPushButton *>(QStringLiteral("continueButton")));
        return true;
    }

    // The window manager's part, which the test's platform (offscreen, with no window manager)
    // leaves out: it makes every window it shows the active one, a menu that takes no focus too,
    // and activates nothing when the active window goes. So when the window that held the
    // keyboard is gone (a sheet or dialog closed, a list's menu after its choice), the keyboard
    // goes to `window`, the window left under it, as a window manager gives it. A visible window
    // keeps it, so a key walk still meets every sheet and alert that is open, and an open menu
    // stays open (its keys reach it through the window under it, see pressKey). True when
    // `window` is the active window afterwards.
    // A window that still shows and lost the keyboard with no other window taking it (its native
    // window made anew, say) does not get it back: a window manager gives nothing then, and the
    // user's keys go nowhere; the walk notes it (keyProblems) and answers false. When the keyboard
    // comes back to the main window from a sheet or dialog that closed, its focus must be on a
    // control of the screen, not on Back (the next Space would go back) and not on nothing.
    static bool keyboardToWindowLeft(QWidget *window) {
        if (!window || !window->isVisible())
            return false;
        QWindow *holder = QGuiApplication::focusWindow();
        if (!holder || !holder->isVisible()) {
            QWidget *last = lastHolder();
            if (last && last->isVisible() && last == window) {
                noteKeyProblem(QStringLiteral("the window \"%1\" lost the keyboard while it showed, and no "
                                              "window has it")
                                   .arg(window->objectName()));
                return false;
            }
            window->activateWindow();
            waitFor([&] { return window->isActiveWindow(); }, 5000);
            const bool closedSheet = last && last != window && !last->isVisible() &&
                                     !last->inherits("QMenu") && last->windowType() != Qt::Popup &&
                                     last->windowType() != Qt::ToolTip && !isListMenu(last);
            if (closedSheet && current() && window == current()->window())
                current()->checkFocusStays(QStringLiteral("after \"%1\" closed").arg(last->objectName()));
        }
        return window->isActiveWindow();
    }

    // Keyboard only. Presses Tab in the control's window (from the control that has the focus)
    // until the control has the focus; false when it never gets it (it cannot be reached by
    // keyboard).
    static bool tabTo(QWidget *target, int maximumPresses = 60) {
        if (!target)
            return false;
        QWidget *window = target->window();
        keyboardToWindowLeft(window);
        for (int i = 0; i < maximumPresses && !target->hasFocus(); ++i) {
            QWidget *from = QApplication::focusWidget();
            const QString screen = current() ? current()->topScreen() : QString();
            QTest::keyClick(from && from->window() == window ? from : window, Qt::Key_Tab);
            countKey(screen, Qt::Key_Tab, Qt::NoModifier);
            // A Tab that lands on a container is a key spent on nothing.
            if (QWidget *now = QApplication::focusWidget(); now && now->window() == window && now != target &&
                                                              !TVKFocusRing::takesKeys(now))
                noteKeyProblem(QStringLiteral("Tab on the way to \"%1\" landed on the container %2")
                                   .arg(target->objectName(), describe(now)));
            afterKey();
        }
        return target->hasFocus();
    }
    // Tab to the button, then Space.
    static bool pressByKeyboard(QAbstractButton *button) {
        if (!tabTo(button))
            return false;
        pressKey(button->window(), Qt::Key_Space);
        return true;
    }
    // Return, where the focus is in the window (the window itself without a focused control).
    static void pressReturn(QWidget *window) { pressKey(window, Qt::Key_Return); }
    // A key (with modifiers: Alt and a letter for a mnemonic) where the focus is in the window,
    // as the window system delivers it: shortcuts first, then the focused control. While a menu
    // that takes no focus is open over the window, the key goes to the window's focused control
    // all the same, as it does under a window manager (the menu watches the keys from there).
    static void pressKey(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        keyboardToWindowLeft(window);
        const QString screen = current() ? current()->topScreen() : QString();
        QWidget *focus = window->focusWidget();
        const QString pressed = QStringLiteral("after %1 on \"%2\"")
                                    .arg(QKeySequence(key | modifiers).toString(),
                                         focus ? focus->objectName() : QStringLiteral("nothing"));
        QTest::keyClick(focus ? focus : window, key, modifiers);
        countKey(screen, key, modifiers);
        // Where the focus is once what the key posted is done, as the next key finds it; while a
        // sheet or dialog the key opened has the keyboard, its closing is what counts (see
        // keyboardToWindowLeft).
        QCoreApplication::processEvents();
        if (current() && window == current()->window() && window->isActiveWindow() && key != Qt::Key_Tab &&
            key != Qt::Key_Backtab && current()->topScreen() == screen && !current()->nav().isTransitionInProgress())
            current()->checkFocusStays(pressed);
        afterKey();
    }
    // How many Downs, pressed in the program's pop-up button's list just opened, highlight the
    // item `text`: that list shows the button's items that have a text, and opens with no row
    // highlighted, so the first Down highlights its first row (a plain combo box opens on its
    // current row, hence the type). 0 when the button has no such item.
    static int downsToListItem(const TVKQZStylePopUpButton *popUp, const QString &text) {
        const int item = popUp->findText(text);
        int downs = 0;
        for (int i = 0; item >= 0 && i <= item; ++i)
            downs += popUp->itemText(i).isEmpty() ? 0 : 1;
        return downs;
    }
    // Return on the main window once the toolbar's Continue is enabled: the default button takes
    // it. False when Continue stays disabled.
    bool continueByKeyboard(int ms = LongWaitLimitMs) {
        if (!continueEnabled(ms))
            return false;
        settle();
        pressReturn(window());
        return true;
    }
    // Alt and the mnemonic letter of the toolbar's Continue (the letter after the "&" of its
    // text), once it is enabled. False when Continue stays disabled or has no mnemonic.
    bool continueByMnemonic(int ms = LongWaitLimitMs) {
        if (!continueEnabled(ms))
            return false;
        settle();
        const QString text = window()->findChild<QPushButton *>(QStringLiteral("continueButton"))->text();
        const QKeySequence mnemonic = QKeySequence::mnemonic(text);
        if (mnemonic.isEmpty())
            return false;
        const QKeyCombination combination = mnemonic[0];
        pressKey(window(), combination.key(), combination.keyboardModifiers());
        return true;
    }

    // A widget for a problem's text: its class and object name.
    static QString describe(const QWidget *widget) {
        return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()),
                                               widget->objectName());
    }

    // Where the main window's keyboard focus is, when it is not where a person using the
    // keyboard can go on from: on no control, on the toolbar's Back, or on a control that shows no
    // focus (no ring around it, and not a text field, which shows its own). Empty when it is fine.
    QString focusProblem() const {
        QWidget *focus = window()->focusWidget();
        if (!focus || !focus->isVisible())
            return QStringLiteral("the focus is on no control");
        const QString name =
            QStringLiteral("%1 \"%2\"")
                .arg(QString::fromLatin1(focus->metaObject()->className()), focus->objectName());
        if (focus->objectName().contains(QStringLiteral("BackButton"), Qt::CaseInsensitive))
            return QStringLiteral("the focus is on Back");
        if (!TVKFocusRing::takesKeys(focus))
            return QStringLiteral("the focus is on the container %1, which takes no key").arg(name);
        if (qobject_cast<QLineEdit *>(focus))
            return QString();
        QWidget *ring = window()->findChild<QWidget *>(QStringLiteral("focusRing"));
        if (!ring || !ring->isVisible() ||
            !ring->geometry().contains(QRect(focus->mapTo(window(), QPoint(0, 0)), focus->size())))
            return QStringLiteral("no focus ring around %1").arg(name);
        return QString();
    }

    // The alert on top of the window, if any.
    QMessageBox *visibleAlert() const {
        for (QWidget *top : windows())
            for (QMessageBox *box : top->findChildren<QMessageBox *>())
                if (box->isVisible())
                    return box;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(top); box && box->isVisible())
                return box;
        return nullptr;
    }

    enum class Arrival { Arrived, Missing, TimedOut };
    struct Outcome {
        Arrival arrival = Arrival::TimedOut;
        QString detail; // Missing: the alert's text; TimedOut: where the walk stood
    };
    // Waits until the screen whose view is `viewName` is on top and its transition is over;
    // stops early at the alert that says the next step is not available yet.
    Outcome walkTo(const QString &viewName, int ms = LongWaitLimitMs) {
        Outcome outcome;
        waitFor(
            [&] {
                if (topScreen() == viewName && !nav().isTransitionInProgress()) {
                    outcome.arrival = Arrival::Arrived;
                    return true;
                }
                if (QMessageBox *alert = visibleAlert();
                    alert && alert->text().contains(QStringLiteral("not available"))) {
                    outcome.arrival = Arrival::Missing;
                    outcome.detail = alert->text() + QLatin1Char(' ') + alert->informativeText();
                    return true;
                }
                return false;
            },
            ms);
        if (outcome.arrival == Arrival::TimedOut) {
            outcome.detail = QStringLiteral("the top screen is \"%1\"").arg(topScreen());
            if (QMessageBox *alert = visibleAlert())
                outcome.detail +=
                    QStringLiteral(", an alert says \"%1 %2\"").arg(alert->text(), alert->informativeText());
            outcome.detail += programLogReport();
        }
        return outcome;
    }

    // The last warnings and errors of the program's own log (its services' failures in their own
    // words), at most `lines` of them, after a line break: what a walk that stopped adds.
    static QString programLogReport(int lines = 12) {
        QFile log(com_qz_tarvik_defaults::com_qz_shared_logger_logFilePath());
        if (!log.open(QIODevice::ReadOnly))
            return QStringLiteral("\nno log of the program at ") + log.fileName();
        QStringList kept;
        for (const QString &line : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n')))
            if (line.contains(QLatin1String("<Error>")) || line.contains(QLatin1String("<Warning>")))
                kept << line.left(400);
        return QStringLiteral("\nthe program's last warnings and errors:\n") +
               kept.mid(std::max<qsizetype>(0, kept.size() - lines)).join(QLatin1Char('\n'));
    }

    void settle() const {
        waitFor([&] { return !nav().isTransitionInProgress(); });
    }

    // Photographs the main window, and the visible alert or sheet over it, as NN-<name>.png.
    void shot(const QString &name, QWidget *sheet = nullptr) {
        settle();
        // The keyboard where a window manager would have it, so that the focus shows where it is,
        // once the window system's late activations (a list's menu that has closed) are in.
        QTest::qWait(50);
        keyboardToWindowLeft(sheet ? sheet->window() : window());
        QTest::qWait(50); // one round of painting after the last change
        const QString base =
            QStringLiteral("%1/%2-%3").arg(folder_).arg(++shots_, 2, 10, QLatin1Char('0')).arg(name);
        window()->grab().toImage().save(base + QStringLiteral(".png"));
        if (!sheet)
            sheet = visibleAlert();
        if (sheet && sheet->window() != window())
            sheet->window()->grab().toImage().save(base + QStringLiteral("-sheet.png"));
    }

    // The device tiles of the selection screen: the tile whose text contains `text` clicked;
    // false when no such tile is shown.
    bool clickDeviceTile(const QString &text) {
        auto *row = find<TVKCollectionView>(QStringLiteral("collectionView"));
        if (!row)
            return false;
        for (quint64 i = 0; i < row->count(); ++i) {
            TVKCollectionViewItem *tile = row->itemAtIndex(i);
            if (!tile || !tile->view() || !tile->view()->accessibleName().contains(text))
                continue;
            const QRect frame = row->frameForItemAtIndex(i);
            click(row->viewport(), frame.center() - QPoint(row->scrollX(), 0));
            return true;
        }
        return false;
    }
    // The texts of the tiles shown, for failure messages.
    QStringList deviceTiles() const {
        QStringList names;
        if (auto *row = find<TVKCollectionView>(QStringLiteral("collectionView")))
            for (quint64 i = 0; i < row->count(); ++i)
                if (TVKCollectionViewItem *tile = row->itemAtIndex(i); tile && tile->view())
                    names << tile->view()->accessibleName();
        return names;
    }

private:
    static RoadWalker *&current() {
        static RoadWalker *walk = nullptr;
        return walk;
    }
    static QPointer<QWidget> &lastHolder() {
        static QPointer<QWidget> holder;
        return holder;
    }
    static void countKey(const QString &screen, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        if (!current())
            return;
        QWidget *focus = QApplication::focusWidget();
        current()->keysPressed_ << QStringLiteral("%1: %2 (then on %3)")
                                       .arg(screen, QKeySequence(key | modifiers).toString(),
                                            focus ? describe(focus) : QStringLiteral("nothing"));
    }
    static void noteKeyProblem(const QString &problem) {
        if (current() && !current()->keyProblems_.contains(problem))
            current()->keyProblems_ << QStringLiteral("on \"%1\": %2").arg(current()->topScreen(), problem);
    }
    // A pop-up's list of items (the program's own menu window, which takes no focus of its own).
    static bool isListMenu(const QWidget *window) {
        return window->objectName().contains(QStringLiteral("Menu"), Qt::CaseInsensitive);
    }
    // After every key: the main window, while it shows, keeps the keyboard or gives it to a window
    // that shows (keyboardToWindowLeft notes it otherwise).
    static void afterKey() {
        if (current() && current()->window()->isVisible() && !QGuiApplication::focusWindow())
            keyboardToWindowLeft(current()->window());
    }
    // The main window's focus is on a control of the screen: not on Back, not on nothing, not on
    // a container.
    void checkFocusStays(const QString &when) {
        QWidget *focus = window()->focusWidget();
        if (!focus || !focus->isVisible())
            noteKeyProblem(QStringLiteral("%1 the focus is on no control").arg(when));
        else if (focus->objectName().contains(QStringLiteral("BackButton"), Qt::CaseInsensitive))
            noteKeyProblem(QStringLiteral("%1 the focus is on Back").arg(when));
        else if (!TVKFocusRing::takesKeys(focus) &&
                 // A step that changes (its buttons off, the next step opening) may hold it a moment;
                 // a screen whose every control is off while it works holds it until one is on.
                 !waitFor([&] {
                     QWidget *now = window()->focusWidget();
                     return now && now->isVisible() && (TVKFocusRing::takesKeys(now) || holdsWhileAllIsOff(now));
                 }))
            noteKeyProblem(QStringLiteral("%1 the focus stays on the container %2").arg(when, describe(focus)));
    }
    // A container that holds the focus while none of its controls, nor Continue, takes keys.
    bool holdsWhileAllIsOff(QWidget *container) const {
        const auto *continueButton = window()->findChild<QPushButton *>(QStringLiteral("continueButton"));
        if (continueButton && continueButton->isVisible() && continueButton->isEnabled())
            return false;
        const QList<QWidget *> inside = container->findChildren<QWidget *>();
        return std::none_of(inside.begin(), inside.end(), [](const QWidget *w) {
            return w->isVisible() && w->isEnabled() && TVKFocusRing::takesKeys(w);
        });
    }

    QList<QWidget *> windows() const {
        QList<QWidget *> all{window()};
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top != window() && top->isVisible())
                all << top;
        return all;
    }

    TVKAppDelegatePlus &app_;
    int road_;
    QString folder_;
    int shots_ = 0;
    QObject watch_; // the connections of the walk
    QStringList keyProblems_;
    QStringList keysPressed_;
};

} // namespace pravon::test
