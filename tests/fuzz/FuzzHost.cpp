/*
 * Gives the fuzz targets a private folder, known template files, a ready copier and a full copy
 * operation, and measures what an input leaves behind. Folder creates the directory on first use
 * and makes it the system's temporary one, so it has to run before code that picks a temporary
 * path. A target takes Live before and after its work and compares the two, and TemporaryFileLeft
 * looks for forgotten files. Broken expectations end in Check, which stops the process.
 */
#include "FuzzHost.h"

#include <brivtel.h>
#include <kspalu.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "collections/CKSIM.h"
#include "orvale/CopierSinks.h"
#include "orvale/HostControls.h"
#include "templatefile/TemplateHeapControls.h"

#include <ks_posix/testing.h>

namespace fuzzhost {

// A trap works in every build, unlike assert, which NDEBUG removes, and the fuzzer reports it as a
// crash.
void Check(bool condition) {
  if (!condition) __builtin_trap();
}

namespace {

// The run's folder, kept as plain characters so that the exit handler can
// still use it after the static strings are gone.
char runFolder[64];

// Clears one level only: a subfolder with contents would survive, and rmdir would then fail
// unnoticed.
void RemoveRunFolder() {
  const std::string folder = std::string(runFolder) + "/";
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir))
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        std::remove((folder + entry->d_name).c_str());
    closedir(dir);
  }
  rmdir(runFolder);
}

}  // namespace

const std::string& Folder() {
  static const std::string folder = [] {
    // In memory where the system has a tmpfs: every input creates, rewrites,
    // renames and deletes several files, and on a disk file system (ext4
    // writes out a file rewritten from empty when it is closed) that was
    // close to half the time of an input.
    struct stat shm;
    const bool inMemory =
        stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && access("/dev/shm", W_OK) == 0;
    std::snprintf(runFolder, sizeof runFolder, "%s/ksfuzz.XXXXXX", inMemory ? "/dev/shm" : "/tmp");
    // mkdtemp replaces the six X characters in place, so runFolder holds the real name from here
    // on.
    Check(mkdtemp(runFolder) != nullptr);
    setenv("TMPDIR", runFolder, 1);
    // Exit handlers run in reverse order. This one is registered before the string's destructor,
    // so it runs after the string is gone.
    std::atexit(RemoveRunFolder);
    return std::string(runFolder) + "/";
  }();
  return folder;
}

// Other files may stay in the folder, since only the prefix counts. A folder that cannot be opened
// reports false.
bool TemporaryFileLeft() {
  DIR* dir = opendir(Folder().c_str());
  if (!dir) return false;
  bool left = false;
  while (const dirent* entry = readdir(dir))
    if (std::strncmp(entry->d_name, "gpi", 3) == 0) left = true;
  closedir(dir);
  return left;
}

BoardTemplate Board(uint8_t number, unsigned seed) {
  BoardTemplate record;
  // Clears the padding too, because WriteShortBoards compares whole records with memcmp.
  std::memset(&record, 0, sizeof record);
  InitBoardTemplate(&record);
  record.boardNumber = number;
  // Small seeds give varied but repeatable fields: seed 8 gives prop14 = 1, prop57 = 2 and prop5A
  // = 8.
  record.prop14 = static_cast<uint8_t>(seed % 7);
  record.prop57 = static_cast<int32_t>(seed % 3);
  record.prop5A = static_cast<uint8_t>(seed);
  std::snprintf(record.nameText, sizeof record.nameText, "Board %u", seed);
  return record;
}

void WriteShortBoards(const std::string& path, const std::vector<BoardTemplate>& boards) {
  std::string text;
  for (const BoardTemplate& board : boards) {
    text += "[gpib" + std::to_string(board.boardNumber) + "]\r\n";
    text += "boardNumber = " + std::to_string(board.boardNumber) + "\r\n";
    text += std::string("nameText = \"") + board.nameText + "\"\r\n";
    text += "prop14 = " + std::to_string(board.prop14) + "\r\n";
    text += "prop57 = " + std::to_string(board.prop57) + "\r\n";
    text += "prop5A = " + std::to_string(board.prop5A) + "\r\n";
  }
  WriteBytes(path, text);
  // Read back through the driver as the copier reads a board, from a fresh
  // record: the very record that was asked for.
  for (const BoardTemplate& board : boards) {
    BoardTemplate read{};
    InitBoardTemplate(&read);
    const std::string section = "gpib" + std::to_string(board.boardNumber);
    // Zero from the driver would mean that the section was not read.
    Check(GetBoardTemplate(section.c_str(), &read, path.c_str()) != 0);
    Check(std::memcmp(&read, &board, sizeof read) == 0);
  }
}

// A missing file and an empty one both give an empty string, whereas WriteBytes traps when it
// cannot open its file.
std::string ReadBytes(const std::string& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  std::fclose(file);
  return bytes;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  Check(file != nullptr);
  Check(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
  // Buffered bytes may reach the file only at closing, so a full disk can first show here.
  Check(std::fclose(file) == 0);
}

CKSComObject<cGpibCopier>* NewCopier(IUnknown* source) {
  CKSComObject<cGpibCopier>* copier = nullptr;
  if (FAILED(CreateObject<cGpibCopier>(&copier)) || !copier) return nullptr;
  // CreateObject returns a count of zero. Without this reference, a paired AddRef and Release
  // inside Init would destroy the copier during the call.
  copier->AddRef();
  if (FAILED(copier->Init(source, 0))) {
    copier->FinishServices();
    copier->Release();
    return nullptr;
  }
  return copier;
}

bool Counts::operator==(const Counts& other) const {
  return module == other.module && task == other.task && templateHeap == other.templateHeap &&
         driver == other.driver && hostObjects == other.hostObjects;
}

Counts Live() {
  // The values are matched to the members of Counts by position, so both orders must change
  // together.
  return {kspaluLiveBlocks(), KsPosixLiveAllocations(), TemplateHeap_LiveBlocks(),
          brivtelLiveBlocks(), orvale::LiveObjects()};
}

HRESULT CopyInto(IpcCopier3* copier, IUnknown* destination) {
  BSTR message = nullptr;
  HRESULT status = copier->SetDestination(destination, &message);
  // Freed before the status is looked at, so the early return does not leak it; a null string is
  // allowed.
  SysFreeString(message);
  if (FAILED(status)) return status;
  IEnumKSIM* listing = nullptr;
  status = copier->ListItems(&listing);
  if (FAILED(status)) {
    Check(listing == nullptr);
    return status;
  }
  Check(listing != nullptr);
  auto* description = orvale::DescriptionSink::Create();
  auto* conflicts = orvale::ConflictSink::Create();
  for (;;) {
    CKSIM item;
    uint32_t fetched = 0;
    // Any result but one item with S_OK ends the loop, errors included.
    if (listing->Next(1, &item, &fetched) != S_OK || fetched != 1) break;
    // The results of both calls are ignored, so an item that is refused does not stop the rest.
    copier->DescribeItem(&item, description);
    copier->GetConflicts(&item, conflicts);
  }
  auto* resolved = orvale::ConflictList::Create(conflicts->conflicts);
  auto* progress = orvale::ProgressSink::Create();
  status = copier->ApplyChoices(listing, resolved, 0, progress, 0);
  // Save runs only after a successful ApplyChoices, and its status then becomes the result. The
  // releases below run either way.
  if (SUCCEEDED(status)) status = copier->Save(0, 0);
  progress->Release();
  resolved->Release();
  conflicts->Release();
  description->Release();
  listing->Release();
  return status;
}

}  // namespace fuzzhost
