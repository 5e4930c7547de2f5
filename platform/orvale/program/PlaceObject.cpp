/*
 * Turns a place into the one IUnknown that is handed out for it, and keeps an opened .kce beside
 * that object for as long as the PlaceObject lives.
 */
#include "PlaceObject.h"

#include "hostkit/Failure.h"
#include "orvale/TargetDescription.h"
#include "orvale/TextConversion.h"

namespace orvale {

std::unique_ptr<PlaceObject> PlaceObject::Make(const Place& place, bool mustExist) {
  std::unique_ptr<PlaceObject> made(new PlaceObject());
  switch (place.kind) {
    case PlaceKind::System:
      made->object_ = hostkit::Held<IUnknown>::Attach(
          TargetDescription::ForSystem(std::nullopt, WideFromAnsi(place.path)));
      break;
    case PlaceKind::File:
      made->object_ =
          hostkit::Held<IUnknown>::Attach(TargetDescription::ForFile(place.path.c_str()));
      break;
    case PlaceKind::Kce: {
      std::string error;
      const HRESULT status = KceFile::Open(place.path, mustExist, &made->kce_, &error);
      if (FAILED(status)) hostkit::Fail(status, error);
      // Attach takes over a reference without adding one, so one is added first; otherwise the
      // release by object_ would use up a reference it never had.
      made->kce_->Provider()->AddRef();
      made->object_ = hostkit::Held<IUnknown>::Attach(made->kce_->Provider());
      break;
    }
  }
  return made;
}

}  // namespace orvale
