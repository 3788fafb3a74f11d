// The one object a device row shows per device: the values a device tile and the row read, as
// Qt properties with a change signal. Devices themselves are not QObjects; a screen makes one of
// these per device (usually a subclass that also keeps its device, so that the row's selected
// object leads back to it), fills it from the device, sets the values again when the device
// changes, and hands it to the row's controller (addObject / removeObject). The row sorts and
// filters by these property names ("representationOrder", "humanReadableName", ...), the list
// model answers the name and description for its rows (display and accessibility), and a tile
// reads the values through its represented wrapper.
//
// Main thread only; owns its values.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace pravon {

class TVKDeviceTileObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString identifier READ identifier WRITE setIdentifier NOTIFY changed)
    Q_PROPERTY(QString humanReadableName READ humanReadableName WRITE setHumanReadableName NOTIFY changed)
    Q_PROPERTY(QString displayIdentifier READ displayIdentifier WRITE setDisplayIdentifier NOTIFY changed)
    Q_PROPERTY(QString locationDetails READ locationDetails WRITE setLocationDetails NOTIFY changed)
    Q_PROPERTY(QString printerDescription READ printerDescription NOTIFY changed)
    Q_PROPERTY(QImage printerImage READ printerImage WRITE setPrinterImage NOTIFY changed)
    Q_PROPERTY(QVariantMap setupWarningInfo READ setupWarningInfo WRITE setSetupWarningInfo NOTIFY changed)
    Q_PROPERTY(bool canPrint READ canPrint WRITE setCanPrint NOTIFY changed)
    Q_PROPERTY(bool canScan READ canScan WRITE setCanScan NOTIFY changed)
    Q_PROPERTY(bool awaitingSetup READ isAwaitingSetup WRITE setAwaitingSetup NOTIFY changed)
    Q_PROPERTY(qlonglong representationOrder READ representationOrder WRITE setRepresentationOrder NOTIFY changed)
public:
    explicit TVKDeviceTileObject(QObject *parent = nullptr) : QObject(parent) {}

    // The device's own stable identity (for the screen; the row compares objects, not names).
    QString identifier() const { return identifier_; }
    void setIdentifier(const QString &value) { assign(identifier_, value); }
    QString humanReadableName() const { return humanReadableName_; }
    void setHumanReadableName(const QString &value) { assign(humanReadableName_, value); }
    // What tells two devices of one name apart (may be empty).
    QString displayIdentifier() const { return displayIdentifier_; }
    void setDisplayIdentifier(const QString &value) { assign(displayIdentifier_, value); }
    QString locationDetails() const { return locationDetails_; }
    void setLocationDetails(const QString &value) { assign(locationDetails_, value); }
    // The tile's text: the name, a blank and the display identifier when there is one, and the
    // location details as a second line when there are any. Plain text.
    QString printerDescription() const;
    // The device's own picture; null when it has none (the tile then chooses a placeholder).
    QImage printerImage() const { return printerImage_; }
    void setPrinterImage(const QImage &value);
    // Title and description of a setup warning (the row's warning keys); empty for none.
    QVariantMap setupWarningInfo() const { return setupWarningInfo_; }
    void setSetupWarningInfo(const QVariantMap &value) { assign(setupWarningInfo_, value); }
    bool canPrint() const { return canPrint_; }
    void setCanPrint(bool value) { assign(canPrint_, value); }
    bool canScan() const { return canScan_; }
    void setCanScan(bool value) { assign(canScan_, value); }
    // A device not set up yet (a placeholder, or one in its Wi-Fi setup mode).
    bool isAwaitingSetup() const { return awaitingSetup_; }
    void setAwaitingSetup(bool value) { assign(awaitingSetup_, value); }
    // The first sort key of the selection screen.
    qlonglong representationOrder() const { return representationOrder_; }
    void setRepresentationOrder(qlonglong value) { assign(representationOrder_, value); }

signals:
    // Any value changed.
    void changed();

private:
    template <typename T> void assign(T &field, const T &value) {
        if (field == value)
            return;
        field = value;
        emit changed();
    }

    QString identifier_;
    QString humanReadableName_;
    QString displayIdentifier_;
    QString locationDetails_;
    QImage printerImage_;
    QVariantMap setupWarningInfo_;
    bool canPrint_ = false;
    bool canScan_ = false;
    bool awaitingSetup_ = false;
    qlonglong representationOrder_ = 0;
};

} // namespace pravon
