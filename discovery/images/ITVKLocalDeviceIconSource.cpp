/*
 * Makes the installed-device icon source at the first call and returns that same shared object at
 * every later one.
 */
#include "discovery/images/ITVKLocalDeviceIconSource.h"

#include "discovery/images/TVKInstalledDeviceIconSource.h"

namespace pravon {

std::shared_ptr<ITVKLocalDeviceIconSource> ITVKLocalDeviceIconSource::defaultSource() {
    static const std::shared_ptr<ITVKLocalDeviceIconSource> source = std::make_shared<TVKInstalledDeviceIconSource>();
    return source;
}

} // namespace pravon
