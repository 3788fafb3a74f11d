// The model of the spinner tile that says discovery is still looking (TVKDiscoveringProgressViewItem):
// its identifier, an order after every device, a title with whether it shows, and whether the
// wheel turns. Main thread only; owns nothing.
#pragma once

#include "controls/TVKCollectionViewItemRepresentation.h"
#include "discovery/printer/ITVKPrinter.h"

#include <QString>
#include <cstdint>
#include <limits>

namespace pravon {

class TVKPrinterDiscoveryProgressRepresentation : public TVKCollectionViewItemRepresentation,
                                                  public ITVKPrinterRepresentation {
    Q_OBJECT
    Q_PROPERTY(bool wheelTurning READ isWheelTurning WRITE setWheelTurning NOTIFY changed)
public:
    static inline const QString Identifier = QStringLiteral("TVKDiscoveringProgressID");

    explicit TVKPrinterDiscoveryProgressRepresentation(QObject *parent = nullptr);
    ~TVKPrinterDiscoveryProgressRepresentation() override;

    QString identifier() const { return Identifier; }
    // After every device.
    std::int64_t representationOrder() const override { return std::numeric_limits<std::int64_t>::max(); }
    const QString &title() const { return title_; }
    void setTitle(const QString &title) {
        title_ = title;
        emit changed();
    }
    bool isTitleVisible() const { return titleVisible_; }
    void setTitleVisible(bool visible) {
        titleVisible_ = visible;
        emit changed();
    }
    bool isWheelTurning() const { return wheelTurning_; }
    void setWheelTurning(bool turning) {
        wheelTurning_ = turning;
        emit changed();
    }

signals:
    void changed();

private:
    QString title_;
    bool titleVisible_ = false;
    bool wheelTurning_ = false;
};

} // namespace pravon
