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

// `comparable`: without the differences of representation between the two libraries, and
// only those: a set of text values has one tag and no languages (libcups keeps one tag for a
// set), names and strings end at their first NUL (libcups keeps C strings), a text or name not
// valid in the message's charset is empty (ours reads it so), and a dateTime is
// its second in UTC (ours keeps the instant, libcups the fields and the offset), and the
// operation group's attributes are in name order (ours puts the charset and language first).
std::vector<std::string> dump(const IPPMessage &message, bool comparable = false);
std::vector<std::string> dump(ipp_t *ipp, bool comparable = false);

// libcups reads `bytes` (nullptr on failure; free with ippDelete).
ipp_t *cupsRead(const QByteArray &bytes);
// libcups writes `ipp`.
QByteArray cupsWrite(ipp_t *ipp);

} // namespace pravon::test
