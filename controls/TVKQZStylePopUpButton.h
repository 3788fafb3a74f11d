// The styled pop-up button: a combo box drawn by TVKQZStylePopUpButtonCell whose list is the
// kit's own list window (TVKScrollableMenuWindowController) instead of the system's menu. A
// click, a programmatic click, or the up arrow, down arrow or space on the focused button opens
// the list; it closes on a choice, Escape, Return without a highlighted row, a click on the
// button, a left click elsewhere in the button's window, a wheel event there, another styled
// pop-up of the same window opening, or the button's end. While it is open the button is its
// window's one open pop-up. Choosing a row selects that very item (equal titles stay apart) and
// emits activated(). The placeholders "Select Country..." and "Select Language..." are shown
// localised and in the placeholder colour. Main thread only; owns its list controller.
#pragma once

#include "controls/TVKMouseHoverControlHelper.h"
#include "controls/TVKQZStylePopUpButtonCell.h"
#include "controls/TVKScrollableMenuWindowControllerDelegate.h"

#include <QComboBox>
#include <QMap>
#include <memory>

namespace pravon {

class TVKScrollableMenuWindowController;

class TVKQZStylePopUpButton : public QComboBox,
                              public TVKScrollableMenuWindowControllerDelegate,
                              public TVKMouseHoverControlHelperDelegate {
    Q_OBJECT
public:
    explicit TVKQZStylePopUpButton(QWidget *parent = nullptr);
    ~TVKQZStylePopUpButton() override;

    // The placeholder texts the button localises, each mapped to its localised text.
    static const QMap<QString, QString> &localizedPlaceholders();
    // Shows `placeholder` while no item is selected, localised when it is one of the above.
    void setNullPlaceholder(const QString &placeholder);

    bool com_qz_kyto_isHighlightedForInvalidValue() const { return invalid_; }
    void com_qz_kyto_setHighlightedForInvalidValue(bool invalid);
    bool isCustomMenuVisible() const { return customMenuVisible_; }
    TVKScrollableMenuWindowController *menuWindowController();
    TVKQZStylePopUpButtonCell *cell() { return &cell_; }

    // The title shown: the selected item's, else the placeholder.
    QString currentTitle() const;
    // The placeholder colour for a localised placeholder, the primary text colour otherwise.
    QColor com_qz_tarvik_titleColor() const;
    // The state handed to the cell for drawing.
    TVKQZStylePopUpButtonCell::ControlState cellState() const;

    void toggleCustomMenu();
    void presentMenu();
    void dismissMenu();
    // Opens or closes the list after the current event.
    void performClick();

    void showPopup() override { presentMenu(); }
    void hidePopup() override { dismissMenu(); }
    QSize sizeHint() const override;

    bool implementsControllerDidSelectItem() const override { return true; }
    void controllerDidSelectItem(TVKScrollableMenuWindowController *controller, const QString &title, int row) override;
    void controlerDidReceiveCloseRequest(TVKScrollableMenuWindowController *controller) override;
    void mouseHoverControlHelperDidChangeMouseState(TVKMouseHoverControlHelper *helper) override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The item indexes of the list's rows (items with empty titles are left out).
    QList<int> listedItems() const;
    void updateCell();

    TVKQZStylePopUpButtonCell cell_;
    TVKMouseHoverControlHelper hoverHelper_;
    std::unique_ptr<TVKScrollableMenuWindowController> menuWindowController_;
    QList<int> shownItems_;
    bool customMenuVisible_ = false;
    // While the list is open: closes it when another window becomes active.
    QMetaObject::Connection activeWindowWatch_;
    bool invalid_ = false;
};

} // namespace pravon
