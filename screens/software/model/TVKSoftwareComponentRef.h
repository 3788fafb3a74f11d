// How the software screens hold a component: shared and read-only. Any thread (values only).
#pragma once

#include "software/components/ITVKSoftwareComponent.h"

#include <memory>

namespace pravon {

using TVKSoftwareComponentRef = std::shared_ptr<const ITVKSoftwareComponent>;

} // namespace pravon
