/*
 * Picks a few attributes out of the first printer group of an IPP response and keeps them as
 * optional values. Each attribute is read on its own and checked for its type, so one that is
 * absent or of another type leaves its field empty without affecting the rest. The coding
 * functions save and restore a part of these fields, leaving out the key of an empty one.
 */
#include "discovery/ipp/TVKIPPDeviceData.h"

#include "devicekit/deviceid/VKDeviceIDParser.h"

#include "devicekit/url/VKURL.h"
#include "ipp/IPPServerSettings.h"
#include "ipp/transport/IPPResponse.h"
#include "platform/foundation/CodingRegistry.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <mutex>

namespace pravon {

namespace {

// Only a variant that really holds a QUrl passes; a string that reads like a URL does not,
// although QVariant could convert it.
bool isURL(const QVariant &v) {
    return v.typeId() == QMetaType::QUrl && v.toUrl().isValid();
}

} // namespace

std::shared_ptr<TVKIPPDeviceData>
TVKIPPDeviceData::dataWithIPPResponse(const std::shared_ptr<IPPResponse> &response) {
    if (!response || !response->successfulOk())
        return nullptr;
    return std::make_shared<TVKIPPDeviceData>(*response);
}

TVKIPPDeviceData::TVKIPPDeviceData(const IPPResponse &response) {
    const auto printers = response.printerGroups();
    // A successful answer without a printer group thus gives an object with every field empty, not
    // a null pointer.
    if (printers.empty())
        return;
    const IPPAttributeGroup &group = *printers.front();

    const QVariant model = group.attributeValueForKey(u"printer-make-and-model");
    if (model.typeId() == QMetaType::QString)
        modelName_ = model.toString();

    const QVariant icons = group.attributeValueForKey(u"printer-icons");
    if (icons.typeId() == QMetaType::QVariantList) {
        const QVariantList list = icons.toList();
        // Walked from the end, so the last usable icon wins: of the entries A, B and an invalid C,
        // C is skipped, B is kept and A is never looked at. An entry that adjustedURL cannot
        // rebuild is passed over as well.
        for (auto it = list.crbegin(); it != list.crend() && !imageURL_; ++it)
            if (isURL(*it))
                if (const QUrl adjusted = adjustedURL(it->toUrl()); adjusted.isValid())
                    imageURL_ = adjusted;
    } else if (isURL(icons)) {
        imageURL_ = icons.toUrl();
    }

    const QVariant moreInfo = group.attributeValueForKey(u"printer-more-info");
    if (isURL(moreInfo)) {
        const QUrl url = moreInfo.toUrl();
        const QString scheme = url.scheme();
        if (scheme == QLatin1String("ipp") || scheme == QLatin1String("ipps")) {
            const int port = url.port() >= 0 ? url.port() : IPPServerSettings::kDefaultIPPPort;
            // All four values go into one arg call, so a percent escape in the host or path is not
            // taken for a place marker.
            moreInfoURL_ = QUrl(
                QStringLiteral("%1://%2:%3%4")
                    .arg(scheme == QLatin1String("ipp") ? QStringLiteral("http") : QStringLiteral("https"),
                         VKURL::prepareAndEscapeHost(url.host()), QString::number(port), url.path(QUrl::FullyEncoded)));
        } else {
            moreInfoURL_ = url;
        }
    }

    const QVariant ippURIs = group.attributeValueForKey(u"printer-uri-supported");
    if (isURL(ippURIs)) {
        IPPURL_ = ippURIs.toUrl();
    } else if (ippURIs.typeId() == QMetaType::QVariantList) {
        // Here the first valid URL wins, the opposite of the icon list.
        for (const QVariant &v : ippURIs.toList())
            if (isURL(v)) {
                IPPURL_ = v.toUrl();
                break;
            }
    }

    const QVariant deviceID = group.attributeValueForKey(u"printer-device-id");
    if (deviceID.typeId() == QMetaType::QString)
        if (const auto parser = VKDeviceIDParser::parserWithDeviceIDString(deviceID.toString()))
            deviceDescription_ = parser->deviceDescription();
}

QUrl TVKIPPDeviceData::adjustedURL(const QUrl &url) {
    if (url.port() >= 0 && url.scheme().toLower() == QLatin1String("http") && url.port() == 443) {
        const auto rebuilt =
            VKURL::URLWithScheme(QStringLiteral("http"), url.host(), url.path(), url.query());
        return rebuilt ? *rebuilt : QUrl();
    }
    return url;
}

void TVKIPPDeviceData::encodeWithCoder(KeyedArchiver &coder) const {
    if (imageURL_)
        coder.encodeUrl(QStringLiteral("imageURL"), *imageURL_);
    if (modelName_)
        coder.encodeString(QStringLiteral("modelName"), *modelName_);
    if (moreInfoURL_)
        coder.encodeUrl(QStringLiteral("moreInfoURL"), *moreInfoURL_);
}

// The device description and the IPP URL are not archived, so they are empty in a decoded object.
// A missing key leaves its field empty instead of holding an empty string or URL.
std::shared_ptr<TVKIPPDeviceData> TVKIPPDeviceData::decode(KeyedUnarchiver &coder) {
    auto data = std::make_shared<TVKIPPDeviceData>();
    if (coder.containsValue(QStringLiteral("imageURL")))
        data->imageURL_ = coder.decodeUrl(QStringLiteral("imageURL"));
    if (coder.containsValue(QStringLiteral("modelName")))
        data->modelName_ = coder.decodeString(QStringLiteral("modelName"));
    if (coder.containsValue(QStringLiteral("moreInfoURL")))
        data->moreInfoURL_ = coder.decodeUrl(QStringLiteral("moreInfoURL"));
    return data;
}

void TVKIPPDeviceData::registerForCoding() {
    // Threads that call at the same moment wait in call_once until the registration is done, so
    // each may decode as soon as it returns.
    static std::once_flag once;
    std::call_once(once, [] { CodingRegistry::registerClass<TVKIPPDeviceData>(ClassName); });
}

} // namespace pravon
