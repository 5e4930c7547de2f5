// What the system files of the library share.
#pragma once

#include <string>

#include "hostkit/Files.h"

namespace hostkit {

[[noreturn]] void FailTooLarge(const std::string& path, const ReadLimit& limit);

}  // namespace hostkit
