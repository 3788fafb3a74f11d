/*
 * Derives from a scan record's privacy bit and suite names whether the network offers a given
 * security value. Each suite list is reduced to personal and enterprise flags, which the switch
 * then combines, so one network can support several values: with wpa-psk in both lists it answers
 * true for 2, 3, 4 and 5.
 */
#include "netconfig/wifi/TVKWirelessScanRecord.h"

namespace pravon {

namespace {

bool isPersonalSuite(const QString &suite) {
    return suite == QLatin1String("wpa-psk") || suite == QLatin1String("wpa-ft-psk") ||
           suite == QLatin1String("wpa-psk-sha256") || suite == QLatin1String("sae") ||
           suite == QLatin1String("ft-sae") || suite == QLatin1String("sae-ext-key");
}

// The prefix tests also take longer names such as wpa-eap-sha256; wpa-ft-eap does not begin with
// wpa-eap and so needs its own test.
bool isEnterpriseSuite(const QString &suite) {
    return suite.startsWith(QLatin1String("wpa-eap")) || suite == QLatin1String("wpa-ft-eap") ||
           suite == QLatin1String("wpa-ft-eap-sha384") || suite.startsWith(QLatin1String("eap-suite-b"));
}

bool anyOf(const QStringList &suites, bool (*test)(const QString &)) {
    for (const QString &suite : suites)
        if (test(suite))
            return true;
    return false;
}

} // namespace

bool TVKWirelessScanRecord::supportsSecurity(int security) const {
    const bool wpaPersonal = anyOf(wpaKeyManagement, isPersonalSuite);
    const bool rsnPersonal = anyOf(rsnKeyManagement, isPersonalSuite);
    const bool wpaEnterprise = anyOf(wpaKeyManagement, isEnterpriseSuite);
    const bool rsnEnterprise = anyOf(rsnKeyManagement, isEnterpriseSuite);
    const bool owe = rsnKeyManagement.contains(QLatin1String("owe"));
    const bool anyWPA = wpaPersonal || rsnPersonal || wpaEnterprise || rsnEnterprise || owe;
    // Any suite at all: a network with suites the table does not know is neither open nor WEP.
    const bool anySuite = !wpaKeyManagement.isEmpty() || !rsnKeyManagement.isEmpty();
    const bool dot1x = wpaKeyManagement.contains(QLatin1String("ieee8021x")) ||
                       rsnKeyManagement.contains(QLatin1String("ieee8021x"));
    switch (security) {
    case SecurityNone:
        // An OWE network does list a suite, so the second half alone would refuse it.
        return owe || (!privacy && !anySuite);
    case SecurityWEP:
        return privacy && !anySuite;
    case SecurityWPAPersonal:
        return wpaPersonal;
    case SecurityWPAPersonalMixed:
        return wpaPersonal && rsnPersonal;
    case SecurityWPA2Personal:
        return rsnPersonal;
    case SecurityPersonal:
        return wpaPersonal || rsnPersonal;
    case SecurityDynamicWEP:
        // With ieee8021x as the only suite this is true and plain WEP is not, since anySuite is
        // set; a WPA or OWE suite beside it rules dynamic WEP out.
        return dot1x && !anyWPA;
    case SecurityWPAEnterprise:
        return wpaEnterprise;
    case SecurityWPAEnterpriseMixed:
        return wpaEnterprise && rsnEnterprise;
    case SecurityWPA2Enterprise:
        return rsnEnterprise;
    case SecurityEnterprise:
        return wpaEnterprise || rsnEnterprise;
    default:
        return false;
    }
}

} // namespace pravon
