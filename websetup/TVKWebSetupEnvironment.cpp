#include "websetup/TVKWebSetupEnvironment.h"

#include "discovery/usb/TVKDeviceMatchingInfoProvider.h"
#include "platform/foundation/UserDefaults.h"
#include "printqueues/fetchers/TVKPPDsFetcher.h"
#include "printqueues/ppd/TVKPPDParser.h"
#include "websetup/plugins/TVKPlugInLoader.h"

#include <QCoreApplication>
#include <QDir>

namespace pravon {

QString TVKWebSetupEnvironment::builtInPlugInsPath() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/pravon/plugins"));
}

TVKWebSetupEnvironment TVKWebSetupEnvironment::standard() {
    const UserDefaults &settings = UserDefaults::standard();
    TVKWebSetupEnvironment environment;
    environment.setupSequencePlugInPath = settings.stringForKey(SetupSequencePlugInPathKey);
    if (environment.setupSequencePlugInPath.isEmpty())
        environment.setupSequencePlugInPath =
            builtInPlugInsPath() + QLatin1Char('/') + SetupSequencePlugInName;
    environment.localSetupTaskPlugInPath = settings.stringForKey(LocalSetupTaskPlugInPathKey);
    if (environment.localSetupTaskPlugInPath.isEmpty())
        environment.localSetupTaskPlugInPath = TVKPPDParser::QZDriverFolder() +
                                               QStringLiteral("Utilities/QZPU Plugins/") +
                                               LocalSetupTaskPlugInName;
    environment.plugInOwners = TVKPlugInLoader::defaultAllowedOwners();
    environment.deviceExtendedInfo = [] {
        return TVKDeviceMatchingInfoProvider::sharedProvider().deviceExtendedInfo();
    };
    environment.makePPDsFetcher = [](const QStringList &products) -> std::shared_ptr<ITVKPPDsFetcher> {
        return TVKPPDsFetcher::make(products);
    };
    return environment;
}

} // namespace pravon
