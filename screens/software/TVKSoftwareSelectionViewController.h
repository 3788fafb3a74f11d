// The list of check-box rows that the software management screen shows: one row per component
// over the selection list model, drawn as its check box, its icon and its texts one under the
// other, each in its own font and colour (the title; the version and size lines; the description;
// the status). A row's check box is its representation's tick, changed with a click on the box or
// Space on the current row; where the representation does not allow a change only the box is
// locked (it shows disabled and the model refuses the change), the row stays enabled and
// reachable. Rows are never highlighted. It answers the ticked components and emits
// selectedChanged whenever a tick changes.
//
// The screen makes one for each list it loads. Main thread only; owns its view and list model.
#pragma once

#include "screens/software/model/TVKSoftwareSelectionListModel.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <memory>

class QListView;
class QWidget;

namespace pravon {

class TVKSoftwareSelectionViewController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool selected READ isSelected NOTIFY selectedChanged)
public:
    using RepresentationCreationBlock = TVKSoftwareSelectionListModel::RepresentationCreationBlock;

    // Null without a block.
    static std::unique_ptr<TVKSoftwareSelectionViewController>
    controllerWithSoftwareComponentRepresentationCreationBlock(RepresentationCreationBlock block);
    explicit TVKSoftwareSelectionViewController(RepresentationCreationBlock block, QObject *parent = nullptr);
    ~TVKSoftwareSelectionViewController() override;

    // Loaded on first use; the caller places it (it is deleted with the controller unless
    // reparented and deleted first).
    QWidget *view();
    QListView *tableView();
    // Where the check box of a row is drawn, in the list's viewport.
    QRect checkBoxRect(int row);

    void setComponents(const QList<TVKSoftwareComponentRef> &components) { items_.setComponents(components); }
    QList<TVKSoftwareComponentRef> components() const { return items_.components(); }
    TVKSoftwareSelectionListModel &items() { return items_; }
    QList<ITVKPackageSelectionRepresentationRef> selectedRepresentations() const {
        return items_.selectedRepresentations();
    }
    QList<TVKSoftwareComponentRef> selectedComponents() const { return items_.selectedComponents(); }
    bool isSelected() const { return items_.isSelected(); }

signals:
    void selectedChanged();

private:
    TVKSoftwareSelectionListModel items_;
    QPointer<QWidget> view_;
    QPointer<QListView> tableView_;
};

} // namespace pravon
