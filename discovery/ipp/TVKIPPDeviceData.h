// What discovery keeps of a printer's answer to Get-Printer-Attributes: make and model, the
// description of its device ID, and the URLs of its icon, its information page and its IPP
// endpoint. Immutable once made; archived (keyed) with the model name, image URL and more-info URL
// only. Any thread.
#pragma once

#include "platform/foundation/Coding.h"

#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace pravon {

class IPPResponse;
class KeyedUnarchiver;

class TVKIPPDeviceData : public ICoding {
public:
    static inline const QString ClassName = QStringLiteral("TVKIPPDeviceData");

    // Null unless the response exists and its status is successful-ok.
    static std::shared_ptr<TVKIPPDeviceData>
    dataWithIPPResponse(const std::shared_ptr<IPPResponse> &response);
    explicit TVKIPPDeviceData(const IPPResponse &response);
    TVKIPPDeviceData() = default;

    // An http URL on port 443 loses its port (an invalid URL when it cannot be rebuilt); every
    // other URL is returned unchanged.
    static QUrl adjustedURL(const QUrl &url);

    const std::optional<QString> &modelName() const { return modelName_; }
    const std::optional<QString> &deviceDescription() const { return deviceDescription_; }
    const std::optional<QUrl> &imageURL() const { return imageURL_; }
    const std::optional<QUrl> &moreInfoURL() const { return moreInfoURL_; }
    const std::optional<QUrl> &IPPURL() const { return IPPURL_; }

    // Keyed coding ("imageURL", "modelName", "moreInfoURL").
    QString className() const override { return ClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    static std::shared_ptr<TVKIPPDeviceData> decode(KeyedUnarchiver &coder);
    // Registers the class for decoding (once; any thread).
    static void registerForCoding();

private:
    std::optional<QString> modelName_;
    std::optional<QString> deviceDescription_;
    std::optional<QUrl> imageURL_;
    std::optional<QUrl> moreInfoURL_;
    std::optional<QUrl> IPPURL_;
};

} // namespace pravon
