/*
 * Sorts a command-line argument into one of three kinds of place and finds the live system's
 * store. It goes by the text of the argument alone and does not look at the file.
 */
#include "Place.h"

#include <cstdlib>

#include "SystemPlaces.h"
#include "hostkit/Failure.h"
#include "hostkit/Folders.h"
#include "hostkit/Files.h"
#include "hostkit/Statuses.h"

namespace orvale {

namespace {

// Letter case does not matter, so Bench.KCE counts as well as bench.kce.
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
  // The match is exact: "System" or "./system" names a template file.
  if (argument == "system") {
    place.kind = PlaceKind::System;
    place.path = store;
  } else {
    place.kind = EndsWithKce(argument) ? PlaceKind::Kce : PlaceKind::File;
    place.path = argument;
  }
  return place;
}

// The kind stays as it was, even if the link's target has another ending.
Place ForWriting(const Place& place) {
  Place written = place;
  written.path = hostkit::FollowOwnLinks(place.path);
  return written;
}

std::string StorePath(const std::string& option) {
  if (!option.empty()) return option;
  const char* setting = std::getenv("ORVALE_STORE");
  // A setting that is there but empty counts as not set.
  if (setting && *setting) return setting;
  return DefaultStorePath();
}

}  // namespace orvale
