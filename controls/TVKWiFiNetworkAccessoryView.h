// The right accessory of a Wi-Fi network item: the lock (or hidden-network) image and the signal
// image side by side. Built from the interface file "WiFiNetworkAccessoryView". Main thread only;
// owns the interface file's widgets.
#pragma once

#include <QWidget>
#include <memory>

class QLabel;
namespace Ui {
class WiFiNetworkAccessoryView;
}

namespace pravon {

class TVKWiFiNetworkAccessoryView : public QWidget {
    Q_OBJECT
public:
    explicit TVKWiFiNetworkAccessoryView(QWidget *parent = nullptr);
    ~TVKWiFiNetworkAccessoryView() override;
    QLabel *lockedImageView() const;
    QLabel *signalStrengthImageView() const;

private:
    std::unique_ptr<Ui::WiFiNetworkAccessoryView> ui_;
};

} // namespace pravon
