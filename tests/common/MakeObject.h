// Creating component objects in tests.
#pragma once

#include <windows.h>

#include "core/ComObject.h"

// A created object with its first reference taken; null when it cannot be
// created.
template <typename T>
CKSComObject<T>* MakeObject() {
  CKSComObject<T>* object = nullptr;
  if (FAILED(CreateObject<T>(&object)) || !object) return nullptr;
  object->AddRef();
  return object;
}
