// The test mains' guard: this machine may send nothing but loopback, and many tests start
// discovery (DNS-SD, WS-Discovery and NetBIOS multicast) or peers. A test process therefore runs
// only inside tests/peers/isolated-net (which scripts/test uses) or another network namespace
// with nothing but loopback; elsewhere it refuses before any test runs. Listing the cases is
// harmless and always allowed. Header-only; called first thing in main().
#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstring>

namespace pravon::test {

// The network interfaces of this process's network namespace other than loopback.
inline QStringList interfacesBesideLoopback() {
    QStringList names = QDir(QStringLiteral("/sys/class/net")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral("lo"));
    return names;
}

// True when the tests may run here; otherwise prints why and how to run them, and answers false.
inline bool insideTheIsolatedNetwork(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0)
            return true;
    }
    // Inside isolated-net (the road's own network nested in it adds a link of its own).
    if (qgetenv("PRAVON_ISOLATED_NET") == "1")
        return true;
    const QStringList others = interfacesBesideLoopback();
    if (others.isEmpty())
        return true;
    std::fprintf(stderr,
                 "This test program runs only inside the isolated network, where nothing it sends can leave "
                 "loopback; this network has %s. Run it as: tests/peers/isolated-net -- %s ... (or the whole "
                 "suite with scripts/test).\n",
                 qPrintable(others.join(QStringLiteral(", "))), argc > 0 ? argv[0] : "PROGRAM");
    return false;
}

} // namespace pravon::test
