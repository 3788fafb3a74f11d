// The XML object model against plain libxml2 on the same work: parse a device-sized network list
// (60 networks, about 25 KB), select one network's SSID with XPath, and cut a ticket for it (a
// copy of the document pruned to the node and the elements above it). Prints the time of each,
// then the ratio wrapper / libxml2 as the median of rounds that time the two in turn (a busy
// machine slows whichever runs during a burst of load: the rounds' median holds), with its verdict
// against the goal (at most 1.1).
#include "devicekit/xml/TVKVeskDocumentTickets.h"
#include "devicekit/xml/VKXMLDocument.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using namespace pravon;

namespace {

const char *kSelection = "io:WifiNetwork[42]/wifi:SSID";

QByteArray deviceDocument() {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<io:WifiNetworks xmlns:io=\"http://schemas.qz.example/io/2009/04/08\" "
                     "xmlns:wifi=\"http://schemas.qz.example/wifi/2009/06/26\" "
                     "xmlns:dd=\"http://schemas.qz.example/dd/2007/09/21\">\n";
    for (int i = 0; i < 60; ++i) {
        xml += "  <io:WifiNetwork>\n    <wifi:SSID>" + QByteArray::number(0x4e6574000000LL + i, 16) +
               "</wifi:SSID>\n    <wifi:BSSID>0a0b0c0d" + QByteArray::number(1000 + i) +
               "</wifi:BSSID>\n    <wifi:CommunicationMode>infrastructure</wifi:CommunicationMode>\n"
               "    <wifi:EncryptionType>AESOrTKIP</wifi:EncryptionType>\n"
               "    <wifi:AuthenticationMode>WPA2PSK</wifi:AuthenticationMode>\n"
               "    <io:SignalInfo><wifi:SignalStrength>" + QByteArray::number(i % 5) +
               "</wifi:SignalStrength><wifi:Channel>" + QByteArray::number(1 + i % 11) +
               "</wifi:Channel></io:SignalInfo>\n  </io:WifiNetwork>\n";
    }
    xml += "</io:WifiNetworks>\n";
    return xml;
}

const QByteArray &document() {
    static const QByteArray data = deviceDocument();
    return data;
}

void objectModelOnce(const QByteArray &data, const QString &selection) {
    auto parsed = VKXMLDocument::documentWithData(data);
    auto node = parsed.value()->rootElement()->nodeForXPath(selection);
    VKXMLNodePtr kept;
    auto ticket = TVKVeskDocumentTickets::ticketForNodeWithPath(*parsed.value(), selection, &kept);
    benchmark::DoNotOptimize(node);
    benchmark::DoNotOptimize(ticket);
}

void BM_ObjectModel(benchmark::State &state) {
    const QByteArray &data = document();
    const QString selection = QString::fromLatin1(kSelection);
    for (auto _ : state)
        objectModelOnce(data, selection);
}

xmlNodePtr select(xmlDocPtr doc, xmlNodePtr from) {
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    for (xmlNsPtr ns = xmlDocGetRootElement(doc)->nsDef; ns; ns = ns->next)
        xmlXPathRegisterNs(context, ns->prefix, ns->href);
    context->node = from;
    xmlXPathObjectPtr object = xmlXPathEval(reinterpret_cast<const xmlChar *>(kSelection), context);
    xmlNodePtr node = (object && object->nodesetval && object->nodesetval->nodeNr) ? object->nodesetval->nodeTab[0] : nullptr;
    xmlXPathFreeObject(object);
    xmlXPathFreeContext(context);
    return node;
}

void libxml2Once(const QByteArray &data) {
    const int options = XML_PARSE_NOBLANKS | XML_PARSE_NOENT | XML_PARSE_DTDATTR | XML_PARSE_NONET;
    xmlDocPtr doc = xmlReadMemory(data.constData(), int(data.size()), nullptr, nullptr, options);
    xmlNodePtr node = select(doc, xmlDocGetRootElement(doc));
    benchmark::DoNotOptimize(node);
    // The ticket: a copy pruned to the selected node and the elements above it.
    xmlDocPtr copy = xmlCopyDoc(doc, 1);
    xmlNodePtr kept = select(copy, xmlDocGetRootElement(copy));
    for (xmlNodePtr onTheWay = kept; onTheWay && onTheWay->parent && onTheWay->parent->type == XML_ELEMENT_NODE;
         onTheWay = onTheWay->parent) {
        for (xmlNodePtr child = onTheWay->parent->children; child;) {
            xmlNodePtr next = child->next;
            if (child != onTheWay) {
                xmlUnlinkNode(child);
                xmlFreeNode(child);
            }
            child = next;
        }
    }
    benchmark::DoNotOptimize(kept);
    xmlFreeDoc(copy);
    xmlFreeDoc(doc);
}

void BM_Libxml2(benchmark::State &state) {
    const QByteArray &data = document();
    for (auto _ : state)
        libxml2Once(data);
}

// Rounds of `perRound` runs of each, in turn (each first every other round); the median of the
// rounds' ratios wrapper / libxml2.
double interleavedRatio(int rounds, int perRound) {
    using Clock = std::chrono::steady_clock;
    const QByteArray &data = document();
    const QString selection = QString::fromLatin1(kSelection);
    const auto timeOf = [&](auto &&once) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < perRound; ++i)
            once();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        double ours, plain;
        if (round % 2) {
            ours = timeOf([&] { objectModelOnce(data, selection); });
            plain = timeOf([&] { libxml2Once(data); });
        } else {
            plain = timeOf([&] { libxml2Once(data); });
            ours = timeOf([&] { objectModelOnce(data, selection); });
        }
        ratios.push_back(ours / plain);
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
}

BENCHMARK(BM_ObjectModel);
BENCHMARK(BM_Libxml2);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    constexpr int Rounds = 31;
    constexpr int PerRound = 100;
    const double ratio = interleavedRatio(Rounds, PerRound);
    std::printf("parse + XPath + ticket, object model / libxml2: %.2f (median of %d rounds of %d runs each; "
                "goal: at most 1.1): %s\n",
                ratio, Rounds, PerRound, ratio <= 1.1 ? "goal met" : "goal not met");
    benchmark::Shutdown();
    return 0;
}
