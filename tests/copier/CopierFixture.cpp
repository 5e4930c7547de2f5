/*
 * Plays the host for the copier tests: it writes board files, wraps them or a stream as objects,
 * and drives a copier between two of them. Import runs the whole sequence of creating, setting the
 * destination, listing, collecting conflicts, applying and saving, and returns at the first
 * failing status. Conflicts gather in a sink shared by the whole test. Results are read back from
 * the saved file, not from the copier.
 */
#include "CopierFixture.h"

#include <brivtel.h>

#include <cstdio>
#include <cstring>

namespace ks::testing {

WideText Wide(const std::string& ascii) { return WideText(ascii.begin(), ascii.end()); }

// A null text reads as "<null>", so it cannot be mistaken for an empty one.
WideText TextOf(BSTR text) { return text ? WideText(text, SysStringLen(text)) : Wide("<null>"); }

// Zeroed before it is initialized so that bytes no field sets compare equal in SameBytes. Without
// a section for the number, the initial values remain.
BoardTemplate ReadBoard(const std::string& path, uint8_t number) {
  BoardTemplate record;
  std::memset(&record, 0, sizeof record);
  InitBoardTemplate(&record);
  char section[16];
  std::snprintf(section, sizeof section, "gpib%u", static_cast<unsigned>(number));
  GetBoardTemplate(section, &record, path.c_str());
  return record;
}

std::vector<CKSIM> Drain(IEnumKSIM* items) {
  std::vector<CKSIM> all;
  if (!items) return all;
  for (;;) {
    CKSIM item;
    uint32_t fetched = 0;
    if (items->Next(1, &item, &fetched) != S_OK || fetched != 1) break;
    all.push_back(std::move(item));
  }
  return all;
}

InterfaceHolder<IUnknown> CopierTest::FileObject(const std::string& path) {
  return InterfaceHolder<IUnknown>::Attach(orvale::TargetDescription::ForFile(path.c_str()));
}

InterfaceHolder<IUnknown> CopierTest::StreamObject(orvale::StreamProvider* provider) {
  InterfaceHolder<IUnknown> object;
  object.Set(provider);
  return object;
}

InterfaceHolder<IpcCopier3> CopierTest::NewCopier(IUnknown* source, HRESULT* status,
                                                  uint32_t options) {
  IpcCopier3* copier = nullptr;
  // Starts non-null so that the check below proves CreateCopier cleared it.
  void* reserved = this;
  const HRESULT answer = host.Expert()->CreateCopier(source, options, &copier, &reserved);
  EXPECT_EQ(reserved, nullptr);
  if (status) *status = answer;
  return InterfaceHolder<IpcCopier3>::Attach(copier);
}

std::string CopierTest::BoardFile(const std::string& name,
                                  const std::vector<BoardTemplate>& boards) {
  std::vector<std::pair<std::string, BoardTemplate>> sections;
  for (const BoardTemplate& board : boards)
    sections.emplace_back("gpib" + std::to_string(board.boardNumber), board);
  const std::string path = FilePath(name);
  WriteSections(path, sections);
  return path;
}

std::vector<IpcConflict*> CopierTest::ConflictsOf(IpcCopier3* copier,
                                                  const std::vector<CKSIM>& items) {
  // The sink may hold earlier conflicts; with two there already, the result starts at the third.
  // The pointers returned are uncounted and rely on the sink's references.
  const size_t first = conflicts->conflicts.size();
  for (const CKSIM& item : items) EXPECT_EQ(copier->GetConflicts(&item, conflicts.get()), S_OK);
  return std::vector<IpcConflict*>(conflicts->conflicts.begin() + first,
                                   conflicts->conflicts.end());
}

HRESULT CopierTest::Import(IUnknown* source, IUnknown* destination) {
  HRESULT status = S_OK;
  InterfaceHolder<IpcCopier3> copier = NewCopier(source, &status);
  if (FAILED(status)) return status;
  BSTR message = nullptr;
  status = copier->SetDestination(destination, &message);
  SysFreeString(message);
  if (FAILED(status)) return status;
  InterfaceHolder<IEnumKSIM> listing;
  status = copier->ListItems(listing.put());
  if (FAILED(status)) return status;
  const std::vector<CKSIM> items = Drain(listing.get());
  // No choice is made here, so the copier's own pairing is what gets applied.
  const InterfaceHolder<orvale::ConflictList> resolved =
      InterfaceHolder<orvale::ConflictList>::Attach(
          orvale::ConflictList::Create(ConflictsOf(copier.get(), items)));
  status = copier->ApplyChoices(listing.get(), resolved.get(), 0, nullptr, 0);
  if (FAILED(status)) return status;
  status = copier->Save(0, 0);
  copier->Close();
  return status;
}

}  // namespace ks::testing
