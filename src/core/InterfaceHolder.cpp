/*
 * Obtains interfaces from COM objects, turning failure into an exception, and compares object
 * identity on top of that.
 */
#include "InterfaceHolder.h"

#include "support/Status.h"

// The pointer returned carries a reference that the caller must release.
void* QueryOrThrow(IUnknown* object, REFIID iid) {
  if (!object) ks::tvk::ThrowStatus(E_FAIL);
  void* answer = nullptr;
  ks::tvk::ThrowIfFailed(object->QueryInterface(iid, &answer));
  return answer;
}

bool SameObject(IUnknown* a, IUnknown* b) noexcept {
  if (a == b) return true;
  if (!a || !b) return false;
  return ks::tvk::CallOrFallback(false, [&] {
    // COM gives one object a single IUnknown pointer, whichever interface is asked; a failed query
    // counts as different.
    InterfaceHolder<IUnknown> first = QueryHolderOrThrow<IUnknown>(a, IID_IUnknown);
    InterfaceHolder<IUnknown> second = QueryHolderOrThrow<IUnknown>(b, IID_IUnknown);
    return first.p == second.p;
  });
}
