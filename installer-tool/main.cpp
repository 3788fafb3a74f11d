// Pakrun's entry point.
// Incomplete: the channel to Pravon, the package checks and the installer runs come with the
// installer tool's own work; for now it checks its command line only.
#include "installer-tool/PakrunArguments.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const auto args = pravon::PakrunArguments::parse(QCoreApplication::arguments());
    if (!args) {
        std::fputs("Incorrect parameters\n", stderr);
        return 1;
    }
    std::fputs("pakrun: package installation is not available yet\n", stderr);
    return 1;
}
