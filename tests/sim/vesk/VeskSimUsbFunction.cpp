#include "tests/sim/vesk/VeskSimUsbFunction.h"

#include "tests/support/http/HTTPTestServer.h"

#include <chrono>
#include <thread>

namespace pravon::test {

VeskSimUsbFunction::VeskSimUsbFunction(std::shared_ptr<VeskSimDevice> responder)
    : responder_(std::move(responder)) {}

VeskSimUsbFunction::~VeskSimUsbFunction() = default;

void VeskSimUsbFunction::received(SimulatedUsbDevice &device, std::uint8_t interfaceNumber,
                                  QByteArrayView bytes) {
    std::vector<HTTPRecordedRequest> requests;
    {
        std::lock_guard lock(mutex_);
        buffer_.append(bytes.data(), bytes.size());
        while (auto request = HTTPRecordedRequest::takeFromBuffer(buffer_))
            requests.push_back(std::move(*request));
    }
    for (const HTTPRecordedRequest &request : requests) {
        const HTTPScriptedResponse answer = responder_->answer(request);
        if (answer.stall || answer.drop)
            continue;
        const QByteArray bytesOut = answer.serialize(request.method);
        if (answer.delayMs <= 0 && answer.pauseMs <= 0) {
            device.queueInput(interfaceNumber, bytesOut);
            continue;
        }
        // Delayed answers (and answers in pieces) come later from a thread of their own, which
        // gives up when the device has gone meanwhile.
        std::weak_ptr<SimulatedUsbDevice> weak = device.shared_from_this();
        std::thread([weak, interfaceNumber, bytesOut, answer] {
            const auto queue = [&](QByteArrayView piece) {
                if (auto live = weak.lock())
                    live->queueInput(interfaceNumber, piece);
            };
            std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
            qsizetype from = 0;
            for (int at : answer.splitAt) {
                if (at > from && at < bytesOut.size()) {
                    queue(QByteArrayView(bytesOut).sliced(from, at - from));
                    from = at;
                    std::this_thread::sleep_for(std::chrono::milliseconds(answer.pauseMs));
                }
            }
            queue(QByteArrayView(bytesOut).sliced(from));
        }).detach();
    }
}

SimulatedUsbDevice::Blueprint VeskSimUsbFunction::deviceBlueprint(const QString &serialNumber, std::uint16_t vendorID,
                                                        std::uint16_t maxPacketSize) {
    const QByteArray deviceID =
        "MFG:QZ;MDL:QZ Model 400;CMD:PCL,PDF;CLS:PRINTER;DES:QZ Model 400 MFP;SN:" + serialNumber.toLatin1() +
        ";VeskDIS:USB#FF#01#02;";
    SimulatedUsbDevice::Blueprint blueprint;
    blueprint.vendorID = vendorID;
    blueprint.productID = 0x0421;
    blueprint.manufacturer = QStringLiteral("QZ");
    blueprint.product = QStringLiteral("QZ Model 400 MFP");
    blueprint.serialNumber = serialNumber;
    blueprint.settings = {
        {0, 0, 7, 1, 2, {}, deviceID, SimulatedUsbDevice::bulkPair(maxPacketSize, 1)},
        {kVeskInterface,
         0,
         0xFF,
         0x01,
         0x02,
         QStringLiteral("Vesk"),
         {},
         SimulatedUsbDevice::bulkPair(maxPacketSize, 2)},
    };
    return blueprint;
}

std::shared_ptr<SimulatedUsbDevice>
VeskSimUsbFunction::makeDevice(const std::shared_ptr<VeskSimDevice> &responder, const QString &serialNumber,
                               std::uint16_t vendorID, std::uint16_t maxPacketSize) {
    auto device = SimulatedUsbDevice::make(deviceBlueprint(serialNumber, vendorID, maxPacketSize));
    device->setFunction(kVeskInterface, std::make_shared<VeskSimUsbFunction>(responder));
    return device;
}

} // namespace pravon::test
