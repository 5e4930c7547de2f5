// The places that hold boards, as a person names them on the command line:
// "system" is the live system (its store file), a path ending in ".kce" a
// portable-configuration file, any other path a template file.
#pragma once

#include <string>

namespace orvale {

enum class PlaceKind { System, File, Kce };

struct Place {
  PlaceKind kind = PlaceKind::System;
  // The store file of the live system, else the file itself.
  std::string path;

  // "system", "file" or "kce".
  const char* KindName() const;
  // How messages name it: "the live system (store F)" or the path.
  std::string Describe() const;
  // As the JSON documents name it: "system" or the path.
  std::string Argument() const;
};

// The place `argument` names; `store` is the live system's store file.
Place PlaceFrom(const std::string& argument, const std::string& store);

// The place as it is written: a file (or store) that is a symbolic link
// is written where the link points, and the link stays, when the link is
// the user's own or root's; a link that another user made is refused (a
// Failure), so that nobody can send the writes of someone else's orvale
// elsewhere. The lock files and backups of a place go with what it names.
Place ForWriting(const Place& place);

// The live system's store: `option` when given, else the ORVALE_STORE
// setting, else /var/lib/orvale/system.json (natively) or
// %ProgramData%\orvale\system.json (on Windows).
std::string StorePath(const std::string& option);

}  // namespace orvale
