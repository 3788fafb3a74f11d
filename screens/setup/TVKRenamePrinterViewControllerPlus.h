// The content of the rename popover: the check box "Rename Device (Optional)" and the name field
// (editable only while the box is ticked; at most 63 bytes in UTF-8). When the popover closes,
// the field's text, trimmed, becomes printerName() unless it is empty, and the delegate hears
// will-close and did-close; the owner reads isRenamingEnabled() and printerName() then.
//
// Values: TVKRenamePrinterModel; view: RenamePrinterViewPlus.ui.
// Main thread only. The popover owns this controller (its content controller) once made; the
// controller is the popover's delegate until it has closed; it owns its view until a window
// takes it. The delegate is not owned.
#pragma once

#include "controls/TVKPopover.h"
#include "controls/TVKPopoverDelegate.h"
#include "screens/setup/TVKRenamePrinterViewControllerPlusDelegate.h"
#include "screens/setup/model/TVKWiFiSheetModels.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace pravon {

class TVKRenamePrinterViewControllerPlus : public QObject, public TVKPopoverDelegate {
    Q_OBJECT
public:
    // Becomes the popover's content controller and delegate; the popover becomes semi-transient.
    TVKRenamePrinterViewControllerPlus(const QString &printerName, bool renameRequested,
                                       TVKPopover *parentPopover);
    ~TVKRenamePrinterViewControllerPlus() override;

    TVKRenamePrinterViewControllerPlusDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKRenamePrinterViewControllerPlusDelegate *delegate) { delegate_ = delegate; }
    const QString &printerName() const { return model_.printerName(); }
    bool isRenamingEnabled() const { return model_.isRenamingEnabled(); }
    void setRenamingEnabled(bool enabled);
    TVKPopover *parentPopover() const { return parentPopover_; }
    QWidget *view() const { return view_; }
    QLineEdit *nameTextField() const { return nameTextField_; }
    // The line under the field that says why an edit was refused (hidden while none was).
    QLabel *nameRefusalLabel() const { return nameRefusalLabel_; }
    QCheckBox *checkBox() const { return checkBox_; }

    void popoverWillClose(TVKPopover *popover) override;
    void popoverDidClose(TVKPopover *popover) override;

private:
    void showNameRefusal();
    TVKRenamePrinterModel model_;
    TVKRenamePrinterViewControllerPlusDelegate *delegate_ = nullptr;
    QPointer<TVKPopover> parentPopover_;
    QPointer<QWidget> view_;
    QLineEdit *nameTextField_ = nullptr;
    QLabel *nameRefusalLabel_ = nullptr;
    QCheckBox *checkBox_ = nullptr;
};

} // namespace pravon
