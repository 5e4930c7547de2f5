// Read before anything else in the orvale tests: a JSON value that is not
// there, read through a const document (a key the program's output lacks),
// throws, so that the test that read it fails and the others still run,
// instead of nlohmann's assertion ending the whole test program.
#pragma once

#include <stdexcept>
#include <string>

namespace ks::testing {

[[noreturn]] inline void JsonValueMissing(const char* condition) {
  throw std::logic_error(std::string("a JSON value that is not there was read (") + condition +
                         ")");
}

}  // namespace ks::testing

#define JSON_ASSERT(condition) \
  ((condition) ? static_cast<void>(0) : ::ks::testing::JsonValueMissing(#condition))
