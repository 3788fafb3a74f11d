// The list of check-box rows that the software management screen shows: one row per component
// (icon, title, version, size and requirement, description, status) over the selection list
// model; a row's check box is its representation's tick, changed with the mouse or Space and
// disabled where the representation does not allow a change. It answers the ticked components
// and emits selectedChanged whenever a tick changes.
//
// The screen makes one for each list it loads. Main thread only; owns its view and list model.
// Incomplete: a row's texts are drawn in one font (the item view's text), not each line in its own
// font and colour.
#pragma once

#include "screens/software/model/TVKSoftwareSelectionListModel.h"

#include <QObject>
#include <QPointer>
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
