#include "Place.h"

#include <cstdlib>

namespace orvale {

namespace {

bool EndsWithKce(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return tail == ".kce";
}

}  // namespace

const char* Place::KindName() const {
  switch (kind) {
    case PlaceKind::System: return "system";
    case PlaceKind::File: return "file";
    case PlaceKind::Kce: return "kce";
  }
  return "?";
}

std::string Place::Describe() const {
  return kind == PlaceKind::System ? "the live system (store " + path + ")" : path;
}

std::string Place::Argument() const { return kind == PlaceKind::System ? "system" : path; }

Place PlaceFrom(const std::string& argument, const std::string& store) {
  Place place;
  if (argument == "system") {
    place.kind = PlaceKind::System;
    place.path = store;
  } else {
    place.kind = EndsWithKce(argument) ? PlaceKind::Kce : PlaceKind::File;
    place.path = argument;
  }
  return place;
}

std::string StorePath(const std::string& option) {
  if (!option.empty()) return option;
  const char* setting = std::getenv("ORVALE_STORE");
  if (setting && *setting) return setting;
#if defined(_WIN32)
  const char* data = std::getenv("ProgramData");
  return std::string(data && *data ? data : "C:\\ProgramData") + "\\orvale\\system.json";
#else
  return "/var/lib/orvale/system.json";
#endif
}

}  // namespace orvale
