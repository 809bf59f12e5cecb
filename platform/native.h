#pragma once
// The System of the platform the program was built for.

#include <memory>

#include "platform/system.h"

namespace sorvane::platform {

[[nodiscard]] std::unique_ptr<System> MakeNativeSystem();

}  // namespace sorvane::platform
