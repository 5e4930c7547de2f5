// Holding a host object that was created with one reference for its
// creator: the holder takes that reference over.
#pragma once

#include "core/InterfaceHolder.h"

namespace ks::testing {

template <typename T>
InterfaceHolder<T> Hold(T* object) {
  return InterfaceHolder<T>::Attach(object);
}

}  // namespace ks::testing
