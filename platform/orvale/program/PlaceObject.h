// The host object that orvale hands to the module for a place: the live
// system's target description (the local system, no name; its
// configuration text is the store file's path), a template file's target
// description, or the stream provider over an opened .kce file.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "Place.h"
#include "hostkit/Held.h"
#include "orvale/KceFile.h"

namespace orvale {

class PlaceObject {
 public:
  // A .kce that must exist (a source) is opened with `mustExist`; a
  // corrupt one throws a Failure with its message.
  static std::unique_ptr<PlaceObject> Make(const Place& place, bool mustExist);
  PlaceObject(const PlaceObject&) = delete;
  PlaceObject& operator=(const PlaceObject&) = delete;

  // No reference for the caller.
  IUnknown* Object() const { return object_.get(); }
  // The opened .kce; null for the other places.
  KceFile* Kce() const { return kce_.get(); }

 private:
  PlaceObject() = default;
  hostkit::Held<IUnknown> object_;
  std::unique_ptr<KceFile> kce_;
};

}  // namespace orvale
