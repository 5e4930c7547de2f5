#include "SectionFile.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "FileHandle.h"
#include "FileStamp.h"
#include "RecordLayout.h"

namespace brivtel {

namespace {

// The files kept at most, and the largest one kept after a call.
constexpr size_t kKeptFiles = 4;
constexpr size_t kLargestKept = size_t{64} << 20;

std::atomic<unsigned long> fileParses{0};
std::atomic<unsigned long> fileOpens{0};

bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }

std::string Folded(const char* name, size_t length) {
  std::string folded(name, length);
  for (char& c : folded) c = static_cast<char>(UpperAscii(c));
  return folded;
}

// One section of a kept text: where its header line starts, where the line
// after it starts, and its name upper-cased, as compared.
struct Section {
  size_t header;
  size_t body;
  std::string folded;
};

// A file as the library last read or wrote it: its stamp then, its bytes,
// and where its sections are. Kept on the ordinary heap, not the counted
// one: it outlives the call that made it, by design.
struct KeptFile {
  std::string path;
  FileStamp stamp;
  // Whether `text` and `sections` hold what the file held when it was
  // last read or written (a new copy holds nothing yet).
  bool known = false;
  // The stamp tells any later change: the copy may stand for the file as
  // long as the stamp is the same.
  bool settled = false;
  std::string text;
  std::vector<Section> sections;
  // The sections of each name, in file order.
  std::unordered_map<std::string, std::vector<size_t>> byName;

  // Where section `i`'s lines end: at the next header, or the end.
  size_t End(size_t i) const {
    return i + 1 < sections.size() ? sections[i + 1].header : text.size();
  }

  const std::vector<size_t>* Named(const char* name) const {
    const auto found = byName.find(Folded(name, std::strlen(name)));
    return found == byName.end() ? nullptr : &found->second;
  }

  // Adds the sections of the lines from `from` on (a line start).
  void IndexFrom(size_t from) {
    const char* data = text.data();
    for (size_t at = from; at < text.size();) {
      const Line line = LineAt(data, text.size(), at);
      const char* name = nullptr;
      size_t length = 0;
      if (IsHeader(data + line.start, line.length, &name, &length)) {
        byName[Folded(name, length)].push_back(sections.size());
        sections.push_back(Section{line.start, line.next, Folded(name, length)});
      }
      at = line.next;
    }
  }

  // Indexes the whole text afresh.
  void Index() {
    sections.clear();
    byName.clear();
    IndexFrom(ContentStart(text.data(), text.size()));
  }

  void MapNames() {
    byName.clear();
    for (size_t i = 0; i < sections.size(); ++i) byName[sections[i].folded].push_back(i);
  }
};

// The kept files, the one used last first, and the lock every call of the
// library holds while it reads or writes one.
std::mutex& Guard() {
  static std::mutex mutex;
  return mutex;
}
std::list<KeptFile>& Kept() {
  static std::list<KeptFile> kept;
  return kept;
}

void Forget(const char* path) {
  Kept().remove_if([&](const KeptFile& file) { return file.path == path; });
}

// The kept copy of `path`, made the one used last; a new empty one when
// there is none (the one used longest ago goes when too many are kept).
KeptFile& KeptFor(const char* path) {
  std::list<KeptFile>& kept = Kept();
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if (it->path == path) {
      kept.splice(kept.begin(), kept, it);
      return kept.front();
    }
  }
  kept.emplace_front();
  kept.front().path = path;
  if (kept.size() > kKeptFiles) kept.pop_back();
  return kept.front();
}

// A very large file is not kept beyond the call that read it.
void LetGoOfLargeFiles() {
  Kept().remove_if([](const KeptFile& file) { return file.text.size() > kLargestKept; });
}

// Runs at the end of every call, however it ends.
struct CallEnd {
  ~CallEnd() { LetGoOfLargeFiles(); }
};

// Takes the sections of another kept copy of the same bytes, when there is
// one (the same file under another name, as a stream's bytes are written
// into a temporary file of each reader), else indexes the text.
void IndexOrShare(KeptFile* kept) {
  ++fileParses;
  for (const KeptFile& other : Kept()) {
    if (&other == kept || !other.known || other.text != kept->text) continue;
    kept->sections = other.sections;
    kept->byName = other.byName;
    return;
  }
  kept->Index();
}

// The kept copy of `path` when it stands for the file without the file
// being opened: its stamp tells every change and the file still has it,
// asked by its path. Null when the file must be opened.
KeptFile* StillKept(const char* path) {
  for (KeptFile& kept : Kept()) {
    if (kept.path != path) continue;
    if (!kept.settled || !StillHasStamp(path, kept.stamp)) return nullptr;
    return &KeptFor(path);
  }
  return nullptr;
}

// The file at `path`, open as `file`, as it is now: its kept copy while
// its stamp is the same and tells every change, or while its bytes are
// those of the copy; else read anew (and kept). Null when it cannot be
// read.
KeptFile* Current(const char* path, FileHandle& file) {
  FileStamp before;
  if (!StampOf(file, &before)) return nullptr;
  KeptFile& kept = KeptFor(path);
  if (kept.settled && kept.stamp == before) return &kept;
  // The stamp proves nothing (a file written moments ago) or tells a
  // change: the bytes decide whether the copy still stands for the file.
  if (kept.known && before.size == kept.text.size() && file.StartsWith(kept.text)) {
    // What was read is the copy's text: the copy stands for the file as
    // it was read (a change after it is the next call's to find).
    kept.stamp = before;
    kept.settled = IsSettled(before);
    return &kept;
  }
  FileStamp after;
  kept.known = false;
  kept.settled = false;
  kept.text.clear();
  if (!file.ReadAll(&kept.text) || !StampOf(file, &after)) {
    Forget(path);
    return nullptr;
  }
  kept.stamp = after;
  // A file that changed while it was read is read again next time.
  kept.settled = after == before && after.size == kept.text.size() && IsSettled(after);
  IndexOrShare(&kept);
  kept.known = true;
  return &kept;
}

// After a write of `kept`'s text (stamp `stamp`, `exact` when the file
// system kept its date to the unit): the copy stands for the file from now
// on if nothing else can have changed it unseen.
void Written(KeptFile* kept, const FileStamp& stamp, bool exact) {
  kept->known = true;
  kept->stamp = stamp;
  kept->settled = stamp.size == kept->text.size() && (exact || IsSettled(stamp));
}

// Writes `bytes` as the whole of the open file `file` and dates it.
bool WriteWhole(FileHandle& file, const std::string& bytes, FileStamp* stamp, bool* exact) {
  return file.Overwrite(bytes) && StampWrite(file, stamp, exact);
}

enum class Appended { Done, Stale, Failed };

// Appends `bytes` to the open file `file` when it is still as `expected`
// describes (Stale, nothing written, when it is not), and dates it.
Appended Append(FileHandle& file, const FileStamp& expected, const std::string& bytes,
                FileStamp* stamp, bool* exact) {
  FileStamp now;
  if (!StampOf(file, &now) || now != expected) return Appended::Stale;
  return file.Append(bytes) && StampWrite(file, stamp, exact) ? Appended::Done : Appended::Failed;
}

// Where the line after the header of `sectionText` starts.
size_t BodyOf(const Text& sectionText) {
  return LineAt(sectionText.data(), sectionText.size(), 0).next;
}

// A new file holding `sectionText` alone. Its copy is made before the file
// is written, so that nothing can fail once it is.
bool Create(const char* path, const char* name, const Text& sectionText) {
  std::list<KeptFile> made(1);
  KeptFile& kept = made.front();
  kept.path = path;
  kept.text.assign(sectionText.data(), sectionText.size());
  kept.sections.assign(1, Section{0, BodyOf(sectionText), Folded(name, std::strlen(name))});
  kept.MapNames();
  FileStamp stamp;
  bool exact = false;
  FileHandle file;
  if (!file.Create(path) || !WriteWhole(file, kept.text, &stamp, &exact) || !file.Close())
    return false;
  Written(&kept, stamp, exact);
  Forget(path);
  std::list<KeptFile>& all = Kept();
  all.splice(all.begin(), made);
  if (all.size() > kKeptFiles) all.pop_back();
  return true;
}

// `sectionText` after everything in `kept`, on a line of its own.
bool AppendSection(KeptFile* kept, FileHandle& file, const char* name, const Text& sectionText) {
  const std::string& old = kept->text;
  const bool needsLineEnd =
      old.size() > ContentStart(old.data(), old.size()) && !IsLineEnd(old.back());
  std::string bytes = needsLineEnd ? "\r\n" : "";
  bytes.append(sectionText.data(), sectionText.size());
  const size_t header = old.size() + (needsLineEnd ? 2 : 0);
  // Everything the copy needs, made before the file is written.
  Section section{header, header + BodyOf(sectionText), Folded(name, std::strlen(name))};
  std::vector<size_t>& names = kept->byName[section.folded];
  names.reserve(names.size() + 1);
  kept->sections.reserve(kept->sections.size() + 1);
  kept->text.reserve(old.size() + bytes.size());
  FileStamp stamp;
  bool exact = false;
  Appended done = Append(file, kept->stamp, bytes, &stamp, &exact);
  if (done == Appended::Stale) {
    // Someone else's change came in between: write the whole file.
    const std::string whole = old + bytes;
    done = WriteWhole(file, whole, &stamp, &exact) ? Appended::Done : Appended::Failed;
  }
  if (done != Appended::Done || !file.Close()) return false;
  // Room was made before the write: nothing below allocates.
  kept->text.append(bytes);
  names.push_back(kept->sections.size());
  kept->sections.push_back(std::move(section));
  Written(kept, stamp, exact);
  return true;
}

// `sectionText` in place of the first of the sections `same` of `kept`,
// the others of them dropped, everything else kept.
bool ReplaceSections(KeptFile* kept, FileHandle& file, const std::vector<size_t>& same,
                     const char* name, const Text& sectionText) {
  const std::string& old = kept->text;
  std::string text;
  text.reserve(old.size() + sectionText.size());
  std::vector<Section> sections;
  sections.reserve(kept->sections.size());
  size_t copied = 0;  // old[0, copied) is done with
  size_t next = 0;    // the next of `same`
  for (size_t i = 0; i < kept->sections.size(); ++i) {
    const Section& section = kept->sections[i];
    if (next < same.size() && same[next] == i) {
      text.append(old, copied, section.header - copied);
      if (next == 0) {
        sections.push_back(Section{text.size(), text.size() + BodyOf(sectionText),
                                   Folded(name, std::strlen(name))});
        text.append(sectionText.data(), sectionText.size());
      }
      copied = kept->End(i);
      ++next;
    } else {
      // Its bytes come over with the next stretch copied.
      const size_t header = text.size() + (section.header - copied);
      sections.push_back(Section{header, header + (section.body - section.header), section.folded});
    }
  }
  text.append(old, copied, std::string::npos);
  KeptFile replaced;
  replaced.sections.swap(sections);
  replaced.MapNames();
  FileStamp stamp;
  bool exact = false;
  if (!WriteWhole(file, text, &stamp, &exact) || !file.Close()) return false;
  kept->text.swap(text);
  kept->sections.swap(replaced.sections);
  kept->byName.swap(replaced.byName);
  Written(kept, stamp, exact);
  return true;
}

}  // namespace

bool ReadSection(const char* path, const char* name, Entries* entries) {
  const std::lock_guard<std::mutex> lock(Guard());
  const CallEnd end;
  const KeptFile* file = StillKept(path);
  FileHandle opened;
  if (!file) {
    bool missing = false;
    ++fileOpens;
    if (!opened.Open(path, FileHandle::Access::Read, &missing)) {
      Forget(path);
      return false;
    }
    file = Current(path, opened);
  }
  if (!file || IsWideText(file->text.data(), file->text.size())) return false;
  const std::vector<size_t>* same = file->Named(name);
  if (!same) return false;
  const size_t first = same->front();
  const char* data = file->text.data();
  const size_t body = file->sections[first].body;
  const size_t last = file->End(first);
  // Room for an entry on every line, made at once.
  size_t lines = 1;
  for (size_t at = body; at < last; ++at) lines += IsLineEnd(data[at]) ? 1 : 0;
  Entries found;
  found.reserve(lines);
  Text header;
  Entry entry;
  for (size_t at = body; at < last;) {
    const Line line = LineAt(data, file->text.size(), at);
    if (ClassifyLine(data + line.start, line.length, &header, &entry) == LineKind::Entry)
      found.push_back(std::move(entry));
    at = line.next;
  }
  JoinContinuedEntries(&found);
  *entries = std::move(found);
  return true;
}

bool ReplaceSection(const char* path, const char* name, const Text& sectionText) {
  const std::lock_guard<std::mutex> lock(Guard());
  const CallEnd end;
  bool missing = false;
  FileHandle opened;
  KeptFile* file = nullptr;
  if (opened.Open(path, FileHandle::Access::ReadWrite, &missing)) {
    file = Current(path, opened);
  } else {
    Forget(path);
  }
  bool written = false;
  try {
    if (!opened.IsOpen()) {
      written = missing && Create(path, name, sectionText);
    } else if (!file) {
      written = false;
    } else if (const std::vector<size_t>* same = file->Named(name)) {
      written = ReplaceSections(file, opened, *same, name, sectionText);
    } else {
      written = AppendSection(file, opened, name, sectionText);
    }
  } catch (...) {
    // What the file holds now is not known: its copy goes.
    Forget(path);
    throw;
  }
  // A write that failed may have left anything behind.
  if (!written) Forget(path);
  return written;
}

unsigned long FileParses() { return fileParses.load(); }

unsigned long FileOpens() { return fileOpens.load(); }

}  // namespace brivtel
