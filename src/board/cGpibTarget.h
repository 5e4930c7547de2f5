// A target: one place that holds a set of GPIB boards, the live system (the
// host configuration store), a host stream inside a portable configuration,
// or a configuration template file. It classifies the host object standing
// for the place and checks that the place can be read or written (opening),
// fills its board table from the place (loading) and writes the table back
// (saving).
//
// The table holds at most 100 boards. Entries 0 to count - 1 are in use,
// sorted by board number after every load and insertion; each has an item
// named "GPIB%d" whose index is the entry's position. Entries beyond count
// keep their records and items for reuse.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "board/BoardTemplate.h"
#include "collections/CKSIM.h"
#include "core/InterfaceHolder.h"
#include "host/StoreInterfaces.h"
#include "host/StoreStreams.h"
#include "support/Handles.h"
#include "support/ModuleMemory.h"
#include "support/TaskString.h"

enum TargetKind : int32_t {
  kTargetNone = 0,  // not opened yet
  kTargetSystem = 1,
  kTargetStream = 2,
  kTargetFile = 3,
};

// One board of a target.
struct TargetEntry {
  // The board's item; owned (module allocator); null until first used.
  CKSIM* item = nullptr;
  // Index of the paired entry in the other target of the copier; written
  // only by the pairing of boards, never by loading or sorting.
  int32_t partner = -1;
  // The board's record; owned (module allocator); null until first used.
  BoardTemplate* board = nullptr;
};

// The most boards a target holds.
inline constexpr int32_t kTargetCapacity = 100;

// The order of SortBoards: by board number, -1, 0 or +1; equal numbers
// compare equal, so that the sort never sees answers that contradict each
// other. Both entries must hold a board.
int CompareTargetEntries(const void* left, const void* right) noexcept;

using ks::tvk::OwnedBstr;

// Targets live in the module's allocator.
class cGpibTarget : public ks::tvk::ModuleAllocated {
 public:
  // Whether the user may modify the local system.
  using PolicyFn = bool (*)();

  // An empty target. `policy` answers whether the local system may be
  // modified; it is the module's permission policy unless a test gives
  // another. Throws std::bad_alloc when the empty path cannot be made.
  explicit cGpibTarget(PolicyFn policy = nullptr);
  // Releases the host objects, frees the name and path, then every record
  // and item of all 100 entries.
  virtual ~cGpibTarget();
  cGpibTarget(const cGpibTarget&) = delete;
  cGpibTarget& operator=(const cGpibTarget&) = delete;

  // Classifies `object` (a target description of a system or a file, or a
  // stream provider) and prepares the place for reading (`writing` 0) or
  // writing (1). A system target consults the permission policy when it is
  // the local system opened for writing, initialises the configuration
  // services unless `*servicesInitialised` says this copier already did
  // (and then sets it), and acquires the configuration. A file target
  // checks that the file exists (reading) or can be updated or created
  // (writing): PC_E_TARGET_NOT_FOUND when it is missing. Does not keep a
  // reference to `object`; keeps the configuration or stream provider.
  HRESULT OpenTarget(IUnknown* object, int32_t writing, bool* servicesInitialised) noexcept;

  // Replaces the boards with those found at the place. A failure leaves the
  // boards added before it (still sorted).
  HRESULT LoadBoards() noexcept;

  // Appends a copy of the 235 bytes of `record` as the next entry and names
  // its item after the board number. E_FAIL when the table is full,
  // E_OUTOFMEMORY when a record, item or name cannot be allocated; the
  // boards in use are then as before.
  HRESULT AddBoard(const BoardTemplate* record) noexcept;

  // Puts the entries in use in board-number order (all three fields move
  // together; equal numbers in no defined order) and renumbers their items.
  void SortBoards() noexcept;

  // Writes the boards back to the place.
  HRESULT SaveBoards() noexcept;

  // Copies the 235 bytes of the first board numbered `boardNumber` into
  // `record`; E_FAIL (record untouched) when there is none.
  HRESULT FindBoard(int32_t boardNumber, BoardTemplate* record) const noexcept;

  // Replaces the first board numbered `boardNumber` with `record`, or adds
  // `record` and sorts again when there is none.
  HRESULT AddOrReplaceBoard(int32_t boardNumber, const BoardTemplate* record) noexcept;

  // The fields, in order. The copier reads them and writes the partners.
  OwnedBstr name;  // the system's name (live system only); null or empty: the local system
  TargetKind kind = kTargetNone;
  int32_t count = 0;
  TargetEntry entries[kTargetCapacity];
  ks::tvk::TaskString path;                            // the template file's path (file targets)
  InterfaceHolder<IOvsConfiguration> configuration;    // live system only
  InterfaceHolder<IOvsStreamProvider> streamProvider;  // stream targets only

 private:
  HRESULT OpenSystem(IOvsTargetDescription* description, bool writing, bool* servicesInitialised);
  HRESULT OpenFile(IOvsTargetDescription* description, bool writing);
  HRESULT LoadFromSystem();
  HRESULT LoadFromStream();
  HRESULT LoadFromTemplateFile(const char* file);
  HRESULT SaveToSystem();
  HRESULT SaveToFile();
  HRESULT SaveToStream();
  HRESULT WriteSections(const char* file) const;

  PolicyFn policy_;
};
