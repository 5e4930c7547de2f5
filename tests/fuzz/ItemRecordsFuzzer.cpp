// libFuzzer target: item records handed back by a host. The fuzzer's bytes
// make records (name units and length, index, identifiers, extra count with
// or without its block) that go into DescribeItem and GetConflicts, into
// ApplyChoices as the item list of a copy into a destination without boards,
// and as the items and selections of conflict choices handed back to a
// copy into a destination with boards. Nothing may crash, leak or read
// outside what the records hold.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "FuzzHost.h"
#include "collections/CKSIM.h"
#include "collections/CovpEnumKSIMOnSTL.h"
#include "collections/CovpcConflictChoice.h"
#include "collections/ItemVector.h"
#include "orvale/CopierSinks.h"
#include "orvale/TargetDescription.h"

using fuzzhost::Check;

namespace {

// Reads the fuzzer's bytes in order; zeros once they run out.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t Word() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(Byte()) << (8 * i);
    return value;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// One record from the bytes: a name of "GPIB" and digits, or of any units;
// an index, mostly small; identifiers; an extra count with a block of
// exactly that count, or a count without a block.
CKSIM MakeRecord(Bytes& in) {
  CKSIM item;
  const uint8_t form = in.Byte();
  const uint8_t length = in.Byte() % 12;
  std::vector<WCHAR> name;
  if (form & 1) {
    for (const char c : {'G', 'P', 'I', 'B'}) name.push_back(static_cast<WCHAR>(c));
    for (uint8_t i = 0; i < length; ++i)
      name.push_back(static_cast<WCHAR>("0123456789 -+x"[in.Byte() % 14]));
  } else {
    for (uint8_t i = 0; i < length; ++i)
      name.push_back(static_cast<WCHAR>(in.Byte() | (in.Byte() << 8)));
  }
  if (!(form & 2)) item.name = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
  const uint32_t index = in.Word();
  item.index = (form & 4) ? static_cast<int32_t>(index) : static_cast<int32_t>(index % 6) - 1;
  if (form & 8) item.itemId.Data1 = in.Word();
  if (form & 16) item.classId.Data1 = in.Word();
  const uint32_t count = in.Word();
  if (form & 32) {
    item.extraCount = count % 4;
    if (item.extraCount) {
      item.extra = CoTaskMemAlloc(item.extraCount * CKSIM::kExtraElementSize);
      Check(item.extra != nullptr);
      std::memset(item.extra, in.Byte(), item.extraCount * CKSIM::kExtraElementSize);
    }
  } else {
    item.extraCount = count;  // a count without a block: nothing to copy
  }
  return item;
}

CKSComObject<CovpEnumKSIM>* Enumerator(const std::vector<CKSIM>& records) {
  auto* items = new ItemVector();
  for (const CKSIM& record : records) items->push_back(record);
  CKSComObject<CovpEnumKSIM>* enumerator = nullptr;
  Check(SUCCEEDED(CreateObject<CovpEnumKSIM>(&enumerator)));
  enumerator->AddRef();
  enumerator->Init(items, true, nullptr);
  return enumerator;
}

// A conflict choice of the host's own making: its item, one choice per
// record, one of them selected (or none).
IpcConflict* Conflict(const CKSIM& item, const std::vector<CKSIM>& choices, uint8_t selected) {
  CKSComObject<CovpcConflictChoice>* made = nullptr;
  Check(SUCCEEDED(CreateObject<CovpcConflictChoice>(&made)));
  made->AddRef();
  made->Init(&item, 1, GUID{}, nullptr, 0, 0);
  for (const CKSIM& choice : choices) made->AddChoice(&choice, nullptr, 0, 2);
  if (!choices.empty() && selected < choices.size()) made->SelectChoice(&choices[selected], 0);
  IpcConflict* conflict = nullptr;
  made->QueryInterface(IID_IpcConflict, reinterpret_cast<void**>(&conflict));
  made->Release();
  return conflict;
}

CKSComObject<cGpibCopier>* CopierInto(const std::string& source, const std::string& destination) {
  auto* from = orvale::TargetDescription::ForFile(source.c_str());
  CKSComObject<cGpibCopier>* copier = fuzzhost::NewCopier(from);
  from->Release();
  Check(copier != nullptr);
  auto* to = orvale::TargetDescription::ForFile(destination.c_str());
  BSTR message = nullptr;
  Check(SUCCEEDED(copier->SetDestination(to, &message)));
  SysFreeString(message);
  to->Release();
  IEnumKSIM* listing = nullptr;
  Check(copier->ListItems(&listing) == S_OK);
  listing->Release();
  return copier;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string source = [] {
    const std::string path = fuzzhost::Folder() + "source.ini";
    fuzzhost::WriteShortBoards(path, {fuzzhost::Board(0, 3), fuzzhost::Board(1, 5),
                                      fuzzhost::Board(3, 6), fuzzhost::Board(4, 7)});
    return path;
  }();
  static const std::string held = [] {
    const std::string path = fuzzhost::Folder() + "held.ini";
    fuzzhost::WriteShortBoards(path, {fuzzhost::Board(0, 8), fuzzhost::Board(2, 9)});
    return path;
  }();
  const std::string missing = fuzzhost::Folder() + "missing.ini";
  const fuzzhost::Counts before = fuzzhost::Live();
  {
    Bytes in(data, size);
    std::vector<CKSIM> records;
    while (!in.Empty() && records.size() < 8) records.push_back(MakeRecord(in));

    // Into a destination without boards: descriptions, conflicts (none)
    // and every record as an item to copy.
    CKSComObject<cGpibCopier>* copier = CopierInto(source, missing);
    auto* description = orvale::DescriptionSink::Create();
    auto* conflicts = orvale::ConflictSink::Create();
    for (const CKSIM& record : records) {
      copier->DescribeItem(&record, description);
      Check(copier->GetConflicts(&record, conflicts) == S_OK);
    }
    auto* items = Enumerator(records);
    copier->ApplyChoices(items, nullptr, 0, nullptr, 0);
    items->Release();
    Check(copier->Close() == S_OK);
    copier->Release();

    // Into a destination with boards: conflicts of the records, and
    // conflict choices of the host's making with records as their items,
    // choices and selections.
    copier = CopierInto(source, held);
    for (const CKSIM& record : records) copier->GetConflicts(&record, conflicts);
    std::vector<IpcConflict*> handedBack(conflicts->conflicts.begin(), conflicts->conflicts.end());
    std::vector<IpcConflict*> made;
    for (size_t i = 0; i < records.size(); ++i) {
      made.push_back(Conflict(records[i], records, static_cast<uint8_t>(records.size() - 1 - i)));
      handedBack.push_back(made.back());
    }
    auto* resolved = orvale::ConflictList::Create(handedBack);
    auto* progress = orvale::ProgressSink::Create();
    copier->ApplyChoices(nullptr, resolved, 0, progress, 0);
    progress->Release();
    resolved->Release();
    for (IpcConflict* conflict : made)
      if (conflict) conflict->Release();
    Check(copier->Close() == S_OK);
    copier->Release();
    conflicts->Release();
    description->Release();
  }
  Check(fuzzhost::Live() == before);
  Check(!fuzzhost::TemporaryFileLeft());
  return 0;
}
