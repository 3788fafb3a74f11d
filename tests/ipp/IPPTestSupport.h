// Helpers of the IPP codec tests: hex conversion, fixtures, and a neutral dump of a message
// (one line per group change and per attribute, with every value rendered from its wire form)
// built both from our decoded message and from libcups' ipp_t, so that the two can be compared.
#pragma once

#include "ipp/IPPMessage.h"

#include <QByteArray>
#include <QString>
#include <cups/ipp.h>
#include <string>
#include <vector>

namespace pravon::test {

QByteArray unhex(const char *hex); // white space ignored
QString hex(const QByteArray &bytes);
QByteArray readFixture(const QString &name); // from tests/ipp/fixtures

std::vector<std::string> dump(const IPPMessage &message);
std::vector<std::string> dump(ipp_t *ipp);

// libcups reads `bytes` (nullptr on failure; free with ippDelete).
ipp_t *cupsRead(const QByteArray &bytes);
// libcups writes `ipp`.
QByteArray cupsWrite(ipp_t *ipp);

} // namespace pravon::test
