// Hears the end of an unpacking: no error, or the reason it failed. Called on the thread that
// started the unpacking.
#pragma once

#include "platform/foundation/Error.h"

#include <optional>

namespace pravon {

class TVKZipUnarchiver;

class TVKZipUnarchiverDelegate {
public:
    virtual ~TVKZipUnarchiverDelegate() = default;
    virtual void zipUnarchiverDidFinish(TVKZipUnarchiver *unarchiver, const std::optional<Error> &error) = 0;
};

} // namespace pravon
