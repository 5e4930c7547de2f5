// The stores that configuration texts name, as ovsGetConfiguration opens
// them, and the message of the last failure.
//
// A configuration text is either "memory:NAME", the in-memory store
// registered under NAME in this process, or the path of a store file. Each
// opening of a path is an open of its own (with its own working state and
// lock); every opening of "memory:NAME" answers the same store.
#pragma once

#include <string>

#include "ovs/Store.h"

namespace ovs {

// The prefix of configuration texts that name an in-memory store.
inline constexpr char kMemoryStorePrefix[] = "memory:";

// The in-memory store registered under `name`, created empty on first use.
OVSSTORE_API Store MemoryStoreNamed(const std::string& name);
// Forgets the store registered under `name` (its handles and objects keep
// it alive); the next MemoryStoreNamed creates a new one.
OVSSTORE_API void ForgetMemoryStore(const std::string& name);

// Opens the store that `text` names. On failure answers the status
// (E_INVALIDARG for a null or empty text, kStoreNotFound for an unknown
// in-memory store, the file's failure otherwise), leaves `out` as it was
// and leaves a message in LastErrorMessage().
OVSSTORE_API HRESULT OpenStore(const WCHAR* text, Store* out);

// The message of the last failure of opening or committing a store, naming
// the store and what is wrong; empty when the last such operation
// succeeded. The text is in the system's narrow encoding, as paths are.
OVSSTORE_API std::string LastErrorMessage();

}  // namespace ovs
