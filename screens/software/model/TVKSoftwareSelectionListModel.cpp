/*
 * Keeps one shared representation per row and turns its texts, icon and tick into item-model data.
 * setComponents builds the rows and connects each representation's selectedChanged to the model. A
 * tick set through setData goes to the representation only; views hear of it when that signal
 * comes back through representationSelectedDidChange, the same path a change made outside the
 * model takes. Ticks are not stored here, so the selection queries ask the representations each
 * time.
 */
#include "screens/software/model/TVKSoftwareSelectionListModel.h"

#include "base/logging/TVKLog.h"

#include <QStringList>

namespace pravon {

TVKSoftwareSelectionListModel::TVKSoftwareSelectionListModel(RepresentationCreationBlock block,
                                                             QObject *parent)
    : QAbstractListModel(parent), representationCreationBlock_(std::move(block)) {}

// Callers may still hold representations obtained from the model, so the connections are cut
// before items_ is destroyed; a later signal then cannot reach a half-destroyed model.
TVKSoftwareSelectionListModel::~TVKSoftwareSelectionListModel() {
    for (const auto &item : std::as_const(items_))
        disconnect(item.get(), nullptr, this, nullptr);
}

void TVKSoftwareSelectionListModel::setComponents(const QList<TVKSoftwareComponentRef> &components) {
    if (!representationCreationBlock_) {
        TVKLog(LogLevel::Error, "[%@] - Failed to create representation object for software component.",
               QString::fromLatin1(metaObject()->className()));
        return;
    }
    beginResetModel();
    for (const auto &item : std::as_const(items_))
        disconnect(item.get(), nullptr, this, nullptr);
    items_.clear();
    // Keeps the full list, including components the block answers null for: with three components
    // and one null, components() has three entries and rowCount() is 2, so a row number is not an
    // index into components_.
    components_ = components;
    for (const TVKSoftwareComponentRef &component : components) {
        ITVKPackageSelectionRepresentationRef representation = representationCreationBlock_(component);
        if (!representation)
            continue;
        // The handler captures the plain pointer and uses it only for comparison. A captured
        // reference would live in the representation's own connection and keep it alive until
        // disconnected.
        ITVKPackageSelectionRepresentation *raw = representation.get();
        connect(raw, &ITVKPackageSelectionRepresentation::selectedChanged, this,
                [this, raw] { representationSelectedDidChange(raw); });
        items_.append(std::move(representation));
    }
    endResetModel();
    // The new rows may bring other ticks. Sent after the reset ends, so listeners that query the
    // selection see the new rows.
    emit selectedChanged();
}

void TVKSoftwareSelectionListModel::representationSelectedDidChange(
    ITVKPackageSelectionRepresentation *representation) {
    for (int row = 0; row < items_.size(); ++row) {
        if (items_[row].get() == representation) {
            const QModelIndex changed = index(row);
            emit dataChanged(changed, changed, {Qt::CheckStateRole});
            break;
        }
    }
    emit selectedChanged();
}

QList<ITVKPackageSelectionRepresentationRef> TVKSoftwareSelectionListModel::selectedRepresentations() const {
    QList<ITVKPackageSelectionRepresentationRef> selected;
    for (const auto &item : items_)
        if (item->isSelected())
            selected.append(item);
    return selected;
}

QList<TVKSoftwareComponentRef> TVKSoftwareSelectionListModel::selectedComponents() const {
    QList<TVKSoftwareComponentRef> selected;
    for (const auto &item : selectedRepresentations())
        selected.append(item->softwareComponent());
    return selected;
}

bool TVKSoftwareSelectionListModel::isSelected() const {
    for (const auto &item : items_)
        if (item->isSelected())
            return true;
    return false;
}

int TVKSoftwareSelectionListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(items_.size());
}

QVariant TVKSoftwareSelectionListModel::data(const QModelIndex &index, int role) const {
    // An index kept from before a reset can lie past the end of a shorter list.
    if (!index.isValid() || index.row() >= items_.size())
        return {};
    const ITVKPackageSelectionRepresentation &item = *items_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return item.title();
    case Qt::AccessibleDescriptionRole:
        // An empty text keeps its line: a version and a description alone give the version, a
        // blank line, the description and an empty last line.
        return QStringList{item.version(), item.sizeInfo(), item.itemDescription(), item.installationInfo()}
            .join(QLatin1Char('\n'));
    case Qt::DecorationRole:
        return item.icon();
    case Qt::CheckStateRole:
        return item.isSelected() ? Qt::Checked : Qt::Unchecked;
    case VersionRole:
        return item.version();
    case SizeInfoRole:
        return item.sizeInfo();
    case DescriptionRole:
        return item.itemDescription();
    case InstallationInfoRole:
        return item.installationInfo();
    case SelectionEnabledRole:
        return item.isSelectionEnabled();
    default:
        return {};
    }
}

bool TVKSoftwareSelectionListModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= items_.size())
        return false;
    ITVKPackageSelectionRepresentation &item = *items_[index.row()];
    if (!item.isSelectionEnabled())
        return false;
    // Any value other than Qt::Checked, the partial state included, clears the tick.
    item.setSelected(value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags TVKSoftwareSelectionListModel::flags(const QModelIndex &index) const {
    if (!index.isValid() || index.row() >= items_.size())
        return Qt::NoItemFlags;
    // A row whose tick cannot change stays enabled (readable, reachable by the keyboard); only its
    // check box is locked, by setData.
    return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

} // namespace pravon
