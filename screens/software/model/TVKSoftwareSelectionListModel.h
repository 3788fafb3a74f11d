// The rows of the software selection list as a Qt item model: one row per component, in list
// order, made by the representation-creation block; the check state of a row is its
// representation's tick (settable only where the representation allows it: every row is enabled
// and checkable, setData refuses the change of a locked one). The list answers which rows are
// ticked and emits selectedChanged whenever a tick changes.
//
// Roles: DisplayRole and AccessibleTextRole the title, AccessibleDescriptionRole the other texts
// (a line each), DecorationRole the icon, CheckStateRole the tick, and the roles below for the
// other texts. Main thread only; holds the representations.
#pragma once

#include "screens/software/model/ITVKPackageSelectionRepresentation.h"

#include <QAbstractListModel>
#include <QList>
#include <functional>

namespace pravon {

class TVKSoftwareSelectionListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(bool selected READ isSelected NOTIFY selectedChanged)
public:
    enum Role {
        VersionRole = Qt::UserRole + 1,
        SizeInfoRole,
        DescriptionRole,
        InstallationInfoRole,
        SelectionEnabledRole,
    };
    using RepresentationCreationBlock =
        std::function<ITVKPackageSelectionRepresentationRef(TVKSoftwareComponentRef)>;

    explicit TVKSoftwareSelectionListModel(RepresentationCreationBlock block, QObject *parent = nullptr);
    ~TVKSoftwareSelectionListModel() override;

    // Replaces the rows; without a creation block logs the failure and changes nothing. A block
    // that answers null for a component leaves that component out.
    void setComponents(const QList<TVKSoftwareComponentRef> &components);
    QList<TVKSoftwareComponentRef> components() const { return components_; }
    const QList<ITVKPackageSelectionRepresentationRef> &representations() const { return items_; }

    // Ticked rows, in row order.
    QList<ITVKPackageSelectionRepresentationRef> selectedRepresentations() const;
    QList<TVKSoftwareComponentRef> selectedComponents() const;
    bool isSelected() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    void selectedChanged();

private:
    void representationSelectedDidChange(ITVKPackageSelectionRepresentation *representation);

    RepresentationCreationBlock representationCreationBlock_;
    QList<TVKSoftwareComponentRef> components_;
    QList<ITVKPackageSelectionRepresentationRef> items_;
};

} // namespace pravon
