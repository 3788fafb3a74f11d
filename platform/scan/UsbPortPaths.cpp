/*
 * Turns a bus number and device address into a location identifier by walking the device folders
 * under the root in name order. A folder's name supplies the bus and port path, and its busnum and
 * devnum files confirm that it is the device asked for. The first folder that passes both tests
 * gives the answer.
 */
#include "platform/scan/UsbPortPaths.h"

#include "platform/usb/UsbLocationID.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace pravon {

namespace {

// A number file of the tree ("busnum", "devnum"): one decimal number and a line end.
std::optional<int> readSysfsNumber(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The read is capped at 32 bytes, and trimming removes the line end that toInt would reject.
    const QByteArray text = file.read(32).trimmed();
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < 0)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::pair<int, std::vector<int>>> UsbPortPaths::parseFolderName(const QString &name) {
    // One port plus up to six more after dots makes the limit of seven; the end anchor keeps out
    // interface names with a colon.
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{1,3})-([0-9]{1,3}(?:\\.[0-9]{1,3}){0,6})$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    const int bus = match.captured(1).toInt();
    std::vector<int> ports;
    for (const QString &port : match.captured(2).split(QLatin1Char('.')))
        ports.push_back(port.toInt());
    // Three digits allow up to 999, but locationID narrows the bus to eight bits, so 256 and above
    // are refused here.
    if (bus > 255)
        return std::nullopt;
    return std::make_pair(bus, std::move(ports));
}

std::optional<std::uint32_t> UsbPortPaths::locationID(int bus, int address) const {
    const QDir dir(root_);
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString &name : names) {
        const auto parsed = parseFolderName(name);
        if (!parsed || parsed->first != bus)
            continue;
        const QString folder = dir.filePath(name);
        // An unreadable number is nullopt, which differs from every int, so such a folder is
        // skipped.
        if (readSysfsNumber(folder + QStringLiteral("/busnum")) != bus ||
            readSysfsNumber(folder + QStringLiteral("/devnum")) != address)
            continue;
        std::vector<std::uint8_t> ports;
        for (int port : parsed->second)
            ports.push_back(std::uint8_t(port));
        return usbLocationID(std::uint8_t(bus), ports.data(), int(ports.size()));
    }
    return std::nullopt;
}

} // namespace pravon
