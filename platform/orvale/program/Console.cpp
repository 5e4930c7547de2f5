#include "Console.h"

#include <ostream>
#include <streambuf>

namespace orvale {

namespace {

// A stream that takes everything and keeps nothing.
class Discard : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

}  // namespace

std::ostream& Console::Notes(bool json) {
  static Discard nothing;
  static std::ostream discarded(&nothing);
  if (quiet) return discarded;
  return json ? err : out;
}

}  // namespace orvale
