// wsd-sim: a simulated device of the maker that answers WS-Discovery probes with ProbeMatches
// carrying the maker's vendor extension (UUID, addresses, host name, IEEE 1284 device ID). Runs
// only inside the isolated network (it refuses otherwise).
//   wsd-sim --interface IF [--uuid U] [--model M] [--description D] [--ipv4 A]... [--ipv6 A]...
//           [--hostname H] [--vendor-host H] [--answers N] [--soap11] [--pid-file F]
// --answers N answers only the first N probes (0: every probe). Replies are sent from the first
// --ipv4 address. It runs until it is terminated.
#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Answers WS-Discovery probes over UDP from a single loop. parse() turns the arguments into an
// Options, main() opens an IPv4 and an IPv6 socket on port 3702 and joins the discovery groups on
// the named interface, and the loop then polls both sockets. A datagram that looks like a Probe
// gets the envelope built by probeMatches(), sent to the address it came from. The Options stay
// unchanged after parsing; the count of answered probes is the state that lasts from one datagram
// to the next, and both sockets share it.
struct Options {
    QString interface;
    QString uuid = QStringLiteral("urn:uuid:1E6B2B24-5A0C-4C57-9A9B-0123456789AB");
    QString model = QStringLiteral("Model 400");
    QString description = QStringLiteral("QZ Model 400 (simulated)");
    QStringList ipv4, ipv6;
    QString hostname = QStringLiteral("QZ-SIM-400");
    QString vendorHost = QStringLiteral("www.quazel-zedmont.com");
    int answers = 0;
    bool soap11 = false;
    QString pidFile;
};

// Prints the text of errno, so it must be called directly after the call that failed, before
// anything else can overwrite errno. Ends with status 1; wrong usage ends with 2.
[[noreturn]] void fail(const char *message) {
    std::fprintf(stderr, "wsd-sim: %s (%s)\n", message, std::strerror(errno));
    std::exit(1);
}

// The ampersand has to go first: replaced last, it would turn the "&lt;" made from "<" into
// "&amp;lt;". Quotes are left alone, so the result suits element text, not attribute values.
QString xmlEscape(QString text) {
    return text.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;");
}

// relatesTo is the probe's MessageID, by which the sender matches the answer to its request. The
// text is assembled in one piece and returned as UTF-8, as its XML declaration says.
QByteArray probeMatches(const Options &o, const QString &relatesTo) {
    const QString soap = o.soap11 ? QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/")
                                  : QStringLiteral("http://www.w3.org/2003/05/soap-envelope");
    const QString base = QStringLiteral("http://") + o.vendorHost + QStringLiteral("/schemas/imaging/con");
    QString addresses;
    // IPv4 addresses stand directly in the extension, one element each, while the IPv6 ones share
    // one enclosing element, which is left out when there are none.
    for (const QString &a : o.ipv4)
        addresses += QStringLiteral("<dd:IPv4Address>%1</dd:IPv4Address>").arg(a);
    if (!o.ipv6.isEmpty()) {
        addresses += QStringLiteral("<dd:IPv6Addresses>");
        for (const QString &a : o.ipv6)
            addresses += QStringLiteral("<dd:IPv6Address>%1</dd:IPv6Address>").arg(a);
        addresses += QStringLiteral("</dd:IPv6Addresses>");
    }
    // With the default options this gives "MFG:QZ;MDL:Model 400;DES:QZ Model 400
    // (simulated);CMD:PDF,PWGRaster;". It is escaped as a whole when it goes into the envelope.
    const QString deviceID = QStringLiteral("MFG:QZ;MDL:%1;DES:%2;CMD:PDF,PWGRaster;").arg(o.model, o.description);
    // One arg() call with all values fills the places in a single pass, so a "%1" inside a value
    // is not replaced again. The addresses go in unescaped because they are already markup. %4 is
    // used twice: the endpoint address and the extension's UUID are the same.
    const QString text =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
            "<soap:Envelope xmlns:soap=\"%1\" xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
            "xmlns:wsd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
            "xmlns:wsdp=\"http://schemas.xmlsoap.org/ws/2006/02/devprof\" "
            "xmlns:ve=\"%2/discovery/2006/09/19\" xmlns:pwg=\"%2/pwg/sm/1.0\" xmlns:dd=\"%2/dictionaries/1.0\">"
            "<soap:Header><wsa:To>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</wsa:To>"
            "<wsa:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches</wsa:Action>"
            "<wsa:RelatesTo>%3</wsa:RelatesTo></soap:Header>"
            "<soap:Body><wsd:ProbeMatches><wsd:ProbeMatch>"
            "<wsa:EndpointReference><wsa:Address>%4</wsa:Address></wsa:EndpointReference>"
            "<wsd:Types>wsdp:Device</wsd:Types><wsd:MetadataVersion>1</wsd:MetadataVersion>"
            "<ve:VendorExtension><dd:UUID>%4</dd:UUID>%5<dd:Hostname>%6</dd:Hostname>"
            "<pwg:DeviceId>%7</pwg:DeviceId></ve:VendorExtension>"
            "</wsd:ProbeMatch></wsd:ProbeMatches></soap:Body></soap:Envelope>")
            .arg(soap, base, xmlEscape(relatesTo), xmlEscape(o.uuid), addresses, xmlEscape(o.hostname),
                 xmlEscape(deviceID));
    return text.toUtf8();
}

Options parse(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        // Takes the argument after the current option and moves i past it, so the loop does not
        // read the value as an option. For "--model X" at i = 1 it returns X and leaves i at 2.
        auto value = [&]() -> QString {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "wsd-sim: %s needs a value\n", argv[i]);
                std::exit(2);
            }
            return QString::fromLocal8Bit(argv[++i]);
        };
        if (arg == "--interface") o.interface = value();
        else if (arg == "--uuid") o.uuid = value();
        else if (arg == "--model") o.model = value();
        else if (arg == "--description") o.description = value();
        else if (arg == "--ipv4") o.ipv4.append(value());
        else if (arg == "--ipv6") o.ipv6.append(value());
        else if (arg == "--hostname") o.hostname = value();
        else if (arg == "--vendor-host") o.vendorHost = value();
        else if (arg == "--answers") o.answers = value().toInt();
        else if (arg == "--soap11") o.soap11 = true;
        else if (arg == "--pid-file") o.pidFile = value();
        else {
            std::fprintf(stderr, "wsd-sim: unknown option %s\n", argv[i]);
            std::exit(2);
        }
    }
    if (o.interface.isEmpty()) {
        std::fprintf(stderr, "wsd-sim: --interface is required\n");
        std::exit(2);
    }
    return o;
}

} // namespace

int main(int argc, char **argv) {
    // Checked before the options and before any socket is opened, so a refused run sends and joins
    // nothing.
    if (qgetenv("PRAVON_ISOLATED_NET") != "1") {
        std::fprintf(stderr, "wsd-sim: refusing to run outside tests/peers/isolated-net\n");
        return 2;
    }
    const Options o = parse(argc, argv);
    const unsigned index = if_nametoindex(o.interface.toLocal8Bit().constData());
    if (index == 0)
        fail("no such interface");
    const int on = 1;

    const int v4 = socket(AF_INET, SOCK_DGRAM, 0);
    if (v4 < 0)
        fail("socket");
    // Has to be set before bind(), so that another socket on this host that also sets it can hold
    // port 3702 at the same time.
    setsockopt(v4, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in any4{};
    any4.sin_family = AF_INET;
    any4.sin_port = htons(3702);
    if (bind(v4, reinterpret_cast<sockaddr *>(&any4), sizeof any4) != 0)
        fail("bind 3702");
    // Joins on the interface given by its index; otherwise the routing table would choose one.
    ip_mreqn group4{};
    inet_pton(AF_INET, "239.255.255.250", &group4.imr_multiaddr);
    group4.imr_ifindex = int(index);
    if (setsockopt(v4, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group4, sizeof group4) != 0)
        fail("join 239.255.255.250");
    // Replies leave from the device's own address.
    int reply4 = v4;
    // This socket is bound without a port, so the system picks one and answers do not leave from
    // 3702. It is not polled. Without --ipv4 the listening socket sends the answers itself.
    if (!o.ipv4.isEmpty()) {
        reply4 = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in own{};
        own.sin_family = AF_INET;
        inet_pton(AF_INET, o.ipv4.first().toLatin1().constData(), &own.sin_addr);
        if (reply4 < 0 || bind(reply4, reinterpret_cast<sockaddr *>(&own), sizeof own) != 0)
            fail("bind the reply address");
    }

    const int v6 = socket(AF_INET6, SOCK_DGRAM, 0);
    if (v6 < 0)
        fail("socket6");
    setsockopt(v6, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Keeps IPv4 traffic off this socket, leaving it to v4; it can be set only before bind().
    setsockopt(v6, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    sockaddr_in6 any6{};
    any6.sin6_family = AF_INET6;
    any6.sin6_port = htons(3702);
    if (bind(v6, reinterpret_cast<sockaddr *>(&any6), sizeof any6) != 0)
        fail("bind6 3702");
    ipv6_mreq group6{};
    inet_pton(AF_INET6, "ff02::c", &group6.ipv6mr_multiaddr);
    // ff02::c is link-local and exists on each link separately, so the join needs the interface
    // index.
    group6.ipv6mr_interface = index;
    if (setsockopt(v6, IPPROTO_IPV6, IPV6_JOIN_GROUP, &group6, sizeof group6) != 0)
        fail("join ff02::c");

    // Written once both sockets are bound and joined, so a script that waits for this file can
    // send probes right away.
    if (!o.pidFile.isEmpty()) {
        QFile file(o.pidFile);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray::number(getpid()) + '\n');
    }
    std::fprintf(stderr, "wsd-sim: answering probes on %s\n", qPrintable(o.interface));

    // Any prefix, or none, is accepted: "<wsa:MessageID>urn:uuid:1</wsa:MessageID>" captures
    // "urn:uuid:1". A probe without the element is still answered, with an empty RelatesTo.
    const QRegularExpression messageID(QStringLiteral("<[A-Za-z0-9]*:?MessageID[^>]*>([^<]*)</"));
    // The character after the name keeps other messages out: "<wsd:Probe>" and "<wsd:Probe/>"
    // match, "<wsd:ProbeMatches>" does not, so answers heard on the group are not answered in
    // turn.
    const QRegularExpression isProbe(QStringLiteral("<[A-Za-z0-9]*:?Probe[ >/]"));
    int answered = 0;
    pollfd fds[2] = {{v4, POLLIN, 0}, {v6, POLLIN, 0}};
    // Larger than the biggest UDP payload over IPv4 (65507 bytes), so such a datagram is not cut.
    char buffer[65536];
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            fail("poll");
        }
        // One datagram is read per ready socket and turn; if more wait, the next poll() returns at
        // once.
        for (const pollfd &p : fds) {
            if (!(p.revents & POLLIN))
                continue;
            sockaddr_storage from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n = recvfrom(p.fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
            if (n <= 0)
                continue;
            const QString text = QString::fromUtf8(buffer, n);
            if (!isProbe.match(text).hasMatch())
                continue;
            // With --answers 2 the first two probes find answered at 0 and 1 and get a reply; the
            // third finds 2 and is dropped. Later probes are still read, so the process stays up
            // but silent.
            if (o.answers > 0 && answered >= o.answers)
                continue;
            ++answered;
            const QByteArray reply = probeMatches(o, messageID.match(text).captured(1));
            const int out = p.fd == v4 ? reply4 : v6;
            sendto(out, reply.constData(), size_t(reply.size()), 0, reinterpret_cast<sockaddr *>(&from), fromLength);
            std::fprintf(stderr, "wsd-sim: answered probe %d\n", answered);
        }
    }
}
