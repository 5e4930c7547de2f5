#include "CallgrindObjects.h"

#include <cstdlib>
#include <fstream>

namespace ks::bench {
namespace {

// "(id) name" or "(id)" of a compressed name, or a plain name: the name,
// remembering ids as they are defined.
std::string Name(const std::string& text, std::map<std::string, std::string>& names) {
  if (text.empty() || text[0] != '(') return text;
  const size_t close = text.find(')');
  if (close == std::string::npos) return text;
  const std::string id = text.substr(0, close + 1);
  if (close + 1 < text.size()) {
    names[id] = text.substr(text.find_first_not_of(' ', close + 1));
    return names[id];
  }
  return names[id];
}

}  // namespace

std::map<std::string, unsigned long long> InstructionsByObject(const std::string& path) {
  std::map<std::string, unsigned long long> byObject;
  std::ifstream in(path);
  if (!in) return byObject;
  std::map<std::string, std::string> objects;
  std::string object = "???";
  std::string line;
  // The cost line after "calls=" is the inclusive cost of that call, which
  // belongs to the callee's own lines: it is not counted again.
  bool callCost = false;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const char first = line[0];
    if ((first >= '0' && first <= '9') || first == '+' || first == '-' || first == '*') {
      if (callCost) {
        callCost = false;
        continue;
      }
      // Position, then the events; Ir is the first event.
      const size_t gap = line.find(' ');
      if (gap == std::string::npos) continue;
      byObject[object] += std::strtoull(line.c_str() + gap + 1, nullptr, 10);
    } else if (line.compare(0, 3, "ob=") == 0) {
      object = Name(line.substr(3), objects);
    } else if (line.compare(0, 4, "cob=") == 0) {
      Name(line.substr(4), objects);  // defines the id
    } else if (line.compare(0, 6, "calls=") == 0) {
      callCost = true;
    }
  }
  return byObject;
}

}  // namespace ks::bench
