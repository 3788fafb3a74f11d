/*
 * Turns a one-line description into a simulated USB device and can put it on the process's bus.
 * installFromEnvironment() runs the whole chain: the variable's text goes through parse(), the
 * Description through makeDevice(), and the device into a backend that becomes the shared one.
 * makeDevice() checks nothing itself, so its device ID string relies on the limits parse() sets.
 */
#include "devicekit/usb/VKUSBSimulatedBus.h"

#include "devicekit/usb/VKUSBConstatns.h"
#include "platform/usb/LoopbackUsbFunction.h"
#include "platform/usb/UsbBackend.h"

#include <QRegularExpression>
#include <QUrlQuery>
#include <QtGlobal>

namespace pravon {

namespace {

// Used both for the Vesk row of the settings and for attaching the loopback function; the two must
// name the same interface.
constexpr std::uint8_t kVeskInterface = 1;

bool fail(QString *error, const QString &why) {
    if (error)
        *error = why;
    return false;
}

} // namespace

std::optional<VKUSBSimulatedBus::Description> VKUSBSimulatedBus::parse(const QString &text, QString *error) {
    if (text.size() > kMaxDescriptionLength) {
        fail(error,
             QStringLiteral("the description is longer than %1 characters").arg(kMaxDescriptionLength));
        return std::nullopt;
    }
    Description description;
    bool havePort = false;
    const QUrlQuery query(text);
    // Values are checked after percent-decoding: "model=QZ%20500" is tested as "QZ 500". A
    // repeated key overwrites the earlier value, but a bad value ends the parse even if a good one
    // follows.
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("serial")) {
            // The serial number goes into the device ID and the Vesk URL's host name.
            static const QRegularExpression serial(QStringLiteral("^[A-Za-z0-9-]+$"));
            if (value.size() > kMaxSerialLength || !serial.match(value).hasMatch()) {
                fail(error, QStringLiteral("serial: 1 to %1 letters, digits or '-'").arg(kMaxSerialLength));
                return std::nullopt;
            }
            description.serialNumber = value;
        } else if (key == QLatin1String("model")) {
            // ';' and ':' would end the device ID's fields.
            static const QRegularExpression model(QStringLiteral("^[ -9<-~]+$"));
            // The pattern's two ranges cover printable ASCII except ':' and ';', which lie between
            // '9' and '<'. Spaces alone would match it, hence the trimmed test.
            if (value.size() > kMaxModelLength || !model.match(value).hasMatch() ||
                value.trimmed().isEmpty()) {
                fail(error, QStringLiteral("model: 1 to %1 printable characters without ';' or ':'")
                                .arg(kMaxModelLength));
                return std::nullopt;
            }
            description.model = value;
        } else if (key == QLatin1String("vesk-port")) {
            bool ok = false;
            const uint port = value.toUInt(&ok);
            // The range is tested before the narrowing below, which would turn 65537 into port 1.
            if (!ok || port == 0 || port > 0xFFFF) {
                fail(error, QStringLiteral("vesk-port: a port number, 1 to 65535"));
                return std::nullopt;
            }
            description.veskPort = std::uint16_t(port);
            havePort = true;
        } else {
            fail(error, QStringLiteral("unknown key \"%1\"").arg(key));
            return std::nullopt;
        }
    }
    // An empty "serial=" has already failed in the loop, so this catches a missing key.
    if (description.serialNumber.isEmpty()) {
        fail(error, QStringLiteral("no serial"));
        return std::nullopt;
    }
    if (!havePort) {
        fail(error, QStringLiteral("no vesk-port"));
        return std::nullopt;
    }
    return description;
}

std::shared_ptr<SimulatedUsbDevice> VKUSBSimulatedBus::makeDevice(const Description &description) {
    const QByteArray model = description.model.toLatin1();
    // The VeskDIS entries repeat the class numbers of two settings below: FF#01#02 those of the
    // Vesk row, 07#01#04 those of the second row of interface 0. Change them together.
    const QByteArray deviceID = "MFG:QZ;MDL:" + model + ";CMD:PCL,PDF;CLS:PRINTER;DES:" + model +
                                " MFP;SN:" + description.serialNumber.toLatin1() +
                                ";VeskDIS:USB#FF#01#02,USB#07#01#04;";
    SimulatedUsbDevice::Blueprint blueprint;
    blueprint.vendorID = VKUSBConstatns::QZVendorID();
    blueprint.productID = 0x0421;
    blueprint.manufacturer = QStringLiteral("QZ");
    blueprint.product = description.model + QStringLiteral(" MFP");
    blueprint.serialNumber = description.serialNumber;
    blueprint.settings = {
        {0, 0, 7, 1, 2, {}, deviceID, SimulatedUsbDevice::bulkPair(512, 1)},
        {0, 1, 7, 1, 4, {}, deviceID, SimulatedUsbDevice::bulkPair(512, 1)},
        {kVeskInterface,
         0,
         0xFF,
         0x01,
         0x02,
         QStringLiteral("Vesk"),
         {},
         SimulatedUsbDevice::bulkPair(512, 2)},
    };
    auto device = SimulatedUsbDevice::make(std::move(blueprint));
    device->setFunction(kVeskInterface, std::make_shared<LoopbackUsbFunction>(description.veskPort));
    return device;
}

bool VKUSBSimulatedBus::installFromEnvironment() {
#ifdef PRAVON_DEVELOPMENT_BUILD
    // A variable set to empty text still goes on to parse(), which refuses it with "no serial".
    if (!qEnvironmentVariableIsSet(EnvironmentVariable))
        return false;
    QString error;
    const auto description = parse(qEnvironmentVariable(EnvironmentVariable), &error);
    if (!description) {
        qWarning("%s: %s; the real USB bus is used", EnvironmentVariable, qPrintable(error));
        return false;
    }
    auto backend = SimulatedUsbBackend::make();
    // Plugged in before the backend is shared, so code that asks for the shared backend finds the
    // device already there.
    backend->plug(makeDevice(*description));
    UsbBackend::setShared(std::move(backend));
    return true;
#else
    return false;
#endif
}

} // namespace pravon
