// Where tests find their fixtures and leave their output.
#pragma once

#include <QString>

#include <string>

namespace pravon::test {

// The source tree (PRAVON_SOURCE_DIR, set by CTest).
QString sourceDir();
// A fixture file below tests/, e.g. fixture("ipp/fixtures/get-printer-attributes.bin").
QString fixture(const QString &relative);
// The simulated Vesk device's documents (tests/sim/vesk/device). Found at run time, as every
// fixture here is, so that no object file names the checkout it was built in.
QString veskSimDeviceDir();
// The folder where tests keep logs and screenshots (PRAVON_TEST_OUTPUT); created on demand.
QString outputDir();
// The folder of a running peer (PRAVON_PEERS_DIR, set by the peers runner), empty outside one.
QString peersDir();
// What became of a peer of the run, for a failure message: whether it still runs and the ends of
// its logs (tests/peers/peer why ID). Empty outside a run of the peers.
std::string peerReport(const QString &id);
// The documents the peers' test printer on `port` has kept (ippeveprinter -k), one per job: the
// empty output of its print command beside each is not one.
qsizetype testPrinterDocuments(const QString &port);

} // namespace pravon::test
