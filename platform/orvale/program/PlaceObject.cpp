#include "PlaceObject.h"

#include "orvale/TargetDescription.h"
#include "orvale/TextConversion.h"

namespace orvale {

PlaceObject::~PlaceObject() {
  if (object_) object_->Release();
}

HRESULT PlaceObject::Make(const Place& place, bool mustExist, std::unique_ptr<PlaceObject>* out,
                          std::string* error) {
  std::unique_ptr<PlaceObject> made(new PlaceObject());
  switch (place.kind) {
    case PlaceKind::System:
      made->object_ = TargetDescription::ForSystem(std::nullopt, WideFromAnsi(place.path));
      break;
    case PlaceKind::File:
      made->object_ = TargetDescription::ForFile(place.path.c_str());
      break;
    case PlaceKind::Kce: {
      const HRESULT status = KceFile::Open(place.path, mustExist, &made->kce_, error);
      if (FAILED(status)) return status;
      made->object_ = made->kce_->Provider();
      made->object_->AddRef();
      break;
    }
  }
  *out = std::move(made);
  return S_OK;
}

}  // namespace orvale
