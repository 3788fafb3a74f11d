// What one row of the software selection list shows and whether it is ticked: the component,
// its icon and texts, whether the tick may be changed, and the tick. The list observes the tick
// through selectedChanged (emitted by setSelected when the value changes). Main thread only.
#pragma once

#include "screens/software/model/TVKSoftwareComponentRef.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <memory>

namespace pravon {

class ITVKPackageSelectionRepresentation : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool selected READ isSelected WRITE setSelected NOTIFY selectedChanged)
public:
    ~ITVKPackageSelectionRepresentation() override = default;

    virtual TVKSoftwareComponentRef softwareComponent() const = 0;
    virtual QImage icon() const = 0;
    virtual QString title() const = 0;
    virtual QString version() const = 0;
    virtual QString sizeInfo() const = 0;
    virtual QString itemDescription() const = 0;
    virtual QString installationInfo() const = 0;
    virtual bool isSelectionEnabled() const = 0;
    virtual bool isSelected() const = 0;
    virtual void setSelected(bool selected) = 0;

signals:
    void selectedChanged(bool selected);
};

using ITVKPackageSelectionRepresentationRef = std::shared_ptr<ITVKPackageSelectionRepresentation>;

} // namespace pravon
