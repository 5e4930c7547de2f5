/*
 * Answers read-only registry calls from text files, one for each root that has one. Opening a key
 * reads the whole file of its root, picks out the values of that key and keeps them as a snapshot;
 * queries are answered from the snapshot and never touch the file again. Handles are addresses of
 * OpenKey objects, recognised by their presence in a shared set that openKeysMutex guards. Names
 * are handled as UTF-8 inside, and the wide calls convert before they join the same path.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "allocator.h"
#include "owners.h"
#include "calls.h"
#include "ks_posix/errors.h"
#include "ks_posix/registry.h"
#include "ks_posix/text.h"

namespace {

// `data` holds the bytes as a wide caller receives them, so text from a quoted string is stored as
// wide units with its terminator. An empty name is the key's default value.
struct Value {
  std::string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// An opened key: where it is and a snapshot of its values, taken when it
// was opened. Lives in a block of the layer's allocator, so tests see a key
// that is never closed as a leak.
struct OpenKey {
  // A predefined root, even when the key was opened through another open key.
  HKEY root;
  // Relative to the root, with backslashes between the parts; empty for the root itself.
  std::string path;
  std::vector<Value> values;
};

// Guards the set and any reading of a key found in it. A query copies its value under this lock,
// so a close on another thread cannot destroy the key meanwhile.
std::mutex openKeysMutex;
// Created on first use, so it does not depend on the order in which static objects are built.
std::set<OpenKey*>& OpenKeys() {
  static std::set<OpenKey*> keys;
  return keys;
}

// Root handles are fixed values, not OpenKey addresses, so they must be sorted out before a handle
// is looked up in the set.
bool IsRoot(HKEY key) {
  return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE ||
         key == HKEY_USERS;
}

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

// `path` names `key` itself or a key below it.
bool IsAtOrBelow(const std::string& path, const std::string& key) {
  // The empty path is the root, and everything lies below it.
  if (key.empty()) return true;
  if (path.size() < key.size()) return false;
  if (!SameName(path.substr(0, key.size()), key)) return false;
  // The separator check keeps neighbours apart: "Software\Foobar" starts with "Software\Foo", but
  // the character at index 12 is "b" and not a backslash.
  return path.size() == key.size() || path[key.size()] == '\\';
}

// The file that backs `root`; empty when the root has none.
std::string RootFile(HKEY root) {
  // An environment variable that is set and not empty replaces the default path. The user's file
  // has no default without HOME, which leaves that registry empty.
  const char* file = nullptr;
  if (root == HKEY_LOCAL_MACHINE) {
    file = std::getenv("KSPOSIX_HKLM_FILE");
    if (!file || !*file) return "/etc/ksposix/HKEY_LOCAL_MACHINE.reg";
    return file;
  }
  if (root == HKEY_CURRENT_USER) {
    file = std::getenv("KSPOSIX_HKCU_FILE");
    if (file && *file) return file;
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::string();
    return std::string(home) + "/.config/ksposix/HKEY_CURRENT_USER.reg";
  }
  return std::string();
}

// Whether the file behind `root` may be trusted, as `info` describes it: a
// regular file that no one but its owner may write, owned by root for the
// machine's registry (its policy is not the user's to set) and by root or
// the effective user for the user's own.
bool IsTrustworthy(HKEY root, const struct stat& info) {
  // Mode 0644 passes this line; 0664 fails it through the group write bit.
  if (!S_ISREG(info.st_mode) || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
  if (info.st_uid == 0) return true;
  return root != HKEY_LOCAL_MACHINE && info.st_uid == geteuid();
}

// Reads the file of `root` into `text`. A missing file is an empty registry;
// a file that is not to be trusted (IsTrustworthy) is refused.
LSTATUS ReadRootFile(HKEY root, std::string& text) {
  text.clear();
  const std::string path = RootFile(root);
  if (path.empty()) return ERROR_SUCCESS;
  // The owner closes the descriptor on every way out, also when appending to `text` throws.
  const ksposix::UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  const int fd = file.Get();
  // ENOTDIR means that a part of the path is not a folder, so the file is as absent as with
  // ENOENT. Other failures are reported, so an unreadable file is not mistaken for an empty
  // registry.
  if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
  struct stat info;
  LSTATUS status = ERROR_SUCCESS;
  // Checked on the open descriptor, so the file cannot be swapped between
  // the check and the read.
  if (fstat(fd, &info) != 0 || !IsTrustworthy(root, info)) {
    status = ERROR_ACCESS_DENIED;
  } else {
    char buffer[4096];
    for (;;) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      // A signal may interrupt the read before any data arrives; this is no error and the read is
      // repeated.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        status = ERROR_ACCESS_DENIED;
        break;
      }
      if (got == 0) break;
      text.append(buffer, static_cast<size_t>(got));
    }
  }
  return status;
}

// A small cursor over one line of the file.
struct Cursor {
  // Only a reference, so the line must outlive the cursor.
  const std::string& line;
  // Must not pass the end of the line, because TakeWord subtracts it from the line's size.
  size_t at = 0;

  bool AtEnd() const { return at >= line.size(); }
  char Peek() const { return AtEnd() ? '\0' : line[at]; }
  void SkipBlanks() {
    while (!AtEnd() && (line[at] == ' ' || line[at] == '\t')) ++at;
  }
  // `c` must not be '\0': Peek answers that at the end, and the position would then run past it.
  bool Take(char c) {
    if (Peek() != c) return false;
    ++at;
    return true;
  }
  // `word` must be given in lower case, since only the line is folded. On a mismatch the position
  // stays put, so the caller can try the next word.
  bool TakeWord(const char* word) {
    const size_t length = std::strlen(word);
    if (line.size() - at < length) return false;
    for (size_t i = 0; i < length; ++i)
      if (Fold(line[at + i]) != word[i]) return false;
    at += length;
    return true;
  }
  // A quoted text after the opening quote, with \\ and \" as escapes.
  bool QuotedText(std::string& out) {
    out.clear();
    while (!AtEnd()) {
      char c = line[at++];
      if (c == '"') return true;
      // A backslash makes the next character literal, whatever it is; one that ends the line is
      // kept as it stands.
      if (c == '\\' && !AtEnd()) c = line[at++];
      out.push_back(c);
    }
    return false;
  }
  // Stops at the first character that is no hex digit or after `maxDigits`, and fails only when
  // there was no digit at all. "1f" gives 1 * 16 + 15 = 31.
  bool HexNumber(unsigned long& out, size_t maxDigits) {
    size_t digits = 0;
    out = 0;
    while (!AtEnd() && digits < maxDigits) {
      const char c = Fold(line[at]);
      int v;
      if (c >= '0' && c <= '9')
        v = c - '0';
      else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
      else
        break;
      out = out * 16 + static_cast<unsigned long>(v);
      ++at;
      ++digits;
    }
    return digits > 0;
  }
};

bool ParseBytes(Cursor& cursor, std::vector<BYTE>& bytes) {
  cursor.SkipBlanks();
  // Nothing after the colon is valid and means empty data.
  if (cursor.AtEnd()) return true;
  for (;;) {
    unsigned long byte;
    cursor.SkipBlanks();
    // At most two digits make a byte, so "100" fails: after "10" a comma or the end must follow. A
    // trailing comma fails as well, because another number is then expected.
    if (!cursor.HexNumber(byte, 2)) return false;
    bytes.push_back(static_cast<BYTE>(byte));
    cursor.SkipBlanks();
    if (cursor.AtEnd()) return true;
    if (!cursor.Take(',')) return false;
  }
}

// One value line: "name"=data or @=data.
bool ParseValue(const std::string& line, Value& value) {
  Cursor cursor{line};
  if (cursor.Take('@')) {
    value.name.clear();
  } else if (!cursor.Take('"') || !cursor.QuotedText(value.name)) {
    return false;
  }
  cursor.SkipBlanks();
  if (!cursor.Take('=')) return false;
  cursor.SkipBlanks();
  value.data.clear();
  if (cursor.Take('"')) {
    std::string text;
    if (!cursor.QuotedText(text)) return false;
    const int units =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // The extra zero unit becomes the terminator and is part of the data: with two-byte units,
    // "ab" is stored as 6 bytes.
    std::vector<WCHAR> wide(static_cast<size_t>(units) + 1, 0);
    if (units > 0)
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          units);
    const BYTE* first = reinterpret_cast<const BYTE*>(wide.data());
    value.data.assign(first, first + wide.size() * sizeof(WCHAR));
    value.type = REG_SZ;
  } else if (cursor.TakeWord("dword:")) {
    unsigned long number;
    if (!cursor.HexNumber(number, 8)) return false;
    // Stored with the lowest byte first: dword:00000102 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i) value.data.push_back(static_cast<BYTE>(number >> (8 * i)));
    value.type = REG_DWORD;
  } else if (cursor.TakeWord("hex(")) {
    unsigned long type;
    // The number in brackets is the value's type and is kept as given; the bytes are stored
    // without checking that they suit it.
    if (!cursor.HexNumber(type, 8) || !cursor.Take(')') || !cursor.Take(':')) return false;
    if (!ParseBytes(cursor, value.data)) return false;
    value.type = static_cast<DWORD>(type);
  } else if (cursor.TakeWord("hex:")) {
    if (!ParseBytes(cursor, value.data)) return false;
    value.type = REG_BINARY;
  } else {
    return false;
  }
  // Anything left over makes the whole line invalid. `value` may be partly filled by then, so it
  // counts only when the result is true.
  cursor.SkipBlanks();
  return cursor.AtEnd();
}

std::string TrimLine(const std::string& line) {
  size_t first = 0;
  size_t last = line.size();
  while (first < last && (line[first] == ' ' || line[first] == '\t')) ++first;
  // Also drops the carriage return that files with Windows line ends leave before the newline.
  while (last > first &&
         (line[last - 1] == ' ' || line[last - 1] == '\t' || line[last - 1] == '\r'))
    --last;
  return line.substr(first, last - first);
}

// Finds `path` in the file text: whether the key exists and its values.
bool ReadKey(const std::string& text, const std::string& path, std::vector<Value>& values) {
  // The root exists even in an empty file, and lines before the first section header belong to it.
  bool exists = path.empty();
  bool inKey = path.empty();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = TrimLine(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      if (line.back() != ']') {
        // A broken header still ends the section before it, so the lines below are not credited to
        // the wrong key.
        inKey = false;
        continue;
      }
      const std::string section = line.substr(1, line.size() - 2);
      inKey = SameName(section, path);
      // A deeper section is enough to prove a key: "[Software\Foo\Bar]" makes "Software\Foo"
      // exist, though without values.
      if (IsAtOrBelow(section, path)) exists = true;
      continue;
    }
    if (!inKey) continue;
    Value value;
    // A line that cannot be parsed is skipped and the rest of the key still counts.
    if (!ParseValue(line, value)) continue;
    bool replaced = false;
    for (Value& old : values) {
      // A repeated name takes the later value in the earlier one's place, also when the key has
      // several sections, so names stay unique in `values`.
      if (SameName(old.name, value.name)) {
        old = std::move(value);
        replaced = true;
        break;
      }
    }
    if (!replaced) values.push_back(std::move(value));
  }
  return exists;
}

// Where an open key or a root key is.
bool Locate(HKEY key, HKEY& root, std::string& path) {
  if (IsRoot(key)) {
    root = key;
    path.clear();
    return true;
  }
  // The root and path are copied out under the lock, so the caller can go on using them even if
  // the key is closed right after.
  std::lock_guard<std::mutex> lock(openKeysMutex);
  OpenKey* open = reinterpret_cast<OpenKey*>(key);
  if (OpenKeys().count(open) == 0) return false;
  root = open->root;
  path = open->path;
  return true;
}

// The object was built with placement new in an allocator block, so its destructor is called by
// hand and the block goes back to that allocator. The key must not be in the set when this runs.
void DestroyKey(OpenKey* key) {
  key->~OpenKey();
  ksposix::FreeBlock(key);
}

LSTATUS OpenKeyUtf8(HKEY key, const char* subKey, REGSAM access, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  // Any right beyond reading is refused. The two WOW64 flags are accepted but change nothing about
  // where the key is looked for.
  if ((access & ~(KEY_READ | KEY_WOW64_64KEY | KEY_WOW64_32KEY)) != 0) return ERROR_ACCESS_DENIED;
  HKEY root;
  std::string path;
  if (!Locate(key, root, path)) return ERROR_INVALID_HANDLE;
  // A null or empty subkey opens the same key again, with a fresh snapshot. Otherwise "Software"
  // and "Foo" join to "Software\Foo".
  if (subKey && *subKey) {
    if (!path.empty()) path += '\\';
    path += subKey;
  }
  void* block = ksposix::AllocateBlock(sizeof(OpenKey));
  if (!block) return ERROR_NOT_ENOUGH_MEMORY;
  OpenKey* open = new (block) OpenKey{root, path, {}};
  LSTATUS status;
  try {
    std::string text;
    status = ReadRootFile(root, text);
    if (status == ERROR_SUCCESS && !ReadKey(text, path, open->values))
      status = ERROR_FILE_NOT_FOUND;
    if (status == ERROR_SUCCESS) {
      // The key enters the set last, once its values are complete, so no other thread can find a
      // half-filled one.
      std::lock_guard<std::mutex> lock(openKeysMutex);
      OpenKeys().insert(open);
    }
  } catch (const std::bad_alloc&) {
    status = ERROR_NOT_ENOUGH_MEMORY;
  }
  // On every failure the key is not in the set, so it can be destroyed without the lock.
  if (status != ERROR_SUCCESS) {
    DestroyKey(open);
    return status;
  }
  *result = reinterpret_cast<HKEY>(open);
  return ERROR_SUCCESS;
}

bool IsStringType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Answers a value of `key`; `narrow` converts string data to the ANSI code
// page.
LSTATUS QueryValueUtf8(HKEY key, const char* valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                       LPDWORD size, bool narrow) {
  if (reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
  HKEY opened = key;
  // A root has no snapshot of its own, so a temporary key is opened for this one query and closed
  // again at the end.
  if (IsRoot(key)) {
    const LSTATUS status = OpenKeyUtf8(key, nullptr, KEY_QUERY_VALUE, &opened);
    if (status != ERROR_SUCCESS) return status;
  }
  LSTATUS status = ERROR_SUCCESS;
  try {
    std::vector<BYTE> bytes;
    DWORD valueType = REG_NONE;
    {
      std::lock_guard<std::mutex> lock(openKeysMutex);
      OpenKey* open = reinterpret_cast<OpenKey*>(opened);
      // The address is looked up before it is read through, so a closed or invented handle yields
      // an error.
      if (OpenKeys().count(open) == 0) {
        status = ERROR_INVALID_HANDLE;
      } else {
        status = ERROR_FILE_NOT_FOUND;
        // Null and "" both ask for the default value, written as @ in the file.
        const std::string name = valueName ? valueName : "";
        for (const Value& value : open->values) {
          if (SameName(value.name, name)) {
            bytes = value.data;
            valueType = value.type;
            status = ERROR_SUCCESS;
            break;
          }
        }
      }
    }
    if (status == ERROR_SUCCESS && narrow && IsStringType(valueType)) {
      const WCHAR* units = reinterpret_cast<const WCHAR*>(bytes.data());
      // The count includes a stored terminator, so that is converted too: with two-byte units, the
      // 6 bytes of "ab" become 3 narrow bytes. An odd last byte is dropped.
      const int count = static_cast<int>(bytes.size() / sizeof(WCHAR));
      std::vector<BYTE> converted;
      if (count > 0) {
        const int length =
            WideCharToMultiByte(CP_ACP, 0, units, count, nullptr, 0, nullptr, nullptr);
        converted.resize(static_cast<size_t>(length));
        WideCharToMultiByte(CP_ACP, 0, units, count, reinterpret_cast<char*>(converted.data()),
                            length, nullptr, nullptr);
      }
      bytes.swap(converted);
    }
    if (status == ERROR_SUCCESS) {
      if (type) *type = valueType;
      const DWORD needed = static_cast<DWORD>(bytes.size());
      // Nothing is copied when the buffer is too small. With 6 bytes needed and a size of 4, the
      // caller gets ERROR_MORE_DATA and a size of 6; with null `data` the same size comes back as
      // a success.
      if (data && *size < needed) {
        status = ERROR_MORE_DATA;
      } else if (data && needed > 0) {
        std::memcpy(data, bytes.data(), needed);
      }
      if (size) *size = needed;
    }
  } catch (const std::bad_alloc&) {
    status = ERROR_NOT_ENOUGH_MEMORY;
  }
  if (opened != key) RegCloseKey(opened);
  return status;
}

// UTF-8 of a wide name; null stays null.
bool WideToUtf8(LPCWSTR text, std::string& out, bool& isNull) {
  // Kept apart from the text, because null and empty both leave `out` empty. A false result means
  // only that the conversion failed.
  isNull = text == nullptr;
  out.clear();
  if (!text) return true;
  size_t length = 0;
  while (text[length]) ++length;
  if (length == 0) return true;
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return false;
  out.resize(static_cast<size_t>(bytes));
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &out[0], bytes, nullptr, nullptr);
  return true;
}

}  // namespace

KSPOSIX_API LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD /*options*/, REGSAM access,
                                  PHKEY result) {
  if (ksposix::CallShouldFail(ksposix::Call::RegOpenKeyExA)) return ERROR_ACCESS_DENIED;
  // The bytes of the subkey are taken as UTF-8 without conversion.
  return OpenKeyUtf8(key, subKey, access, result);
}

KSPOSIX_API LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD /*options*/, REGSAM access,
                                  PHKEY result) {
  if (ksposix::CallShouldFail(ksposix::Call::RegOpenKeyExW)) return ERROR_ACCESS_DENIED;
  // Keeps a failed allocation from leaving the call as an exception.
  try {
    std::string path;
    bool isNull;
    if (!WideToUtf8(subKey, path, isNull)) return ERROR_INVALID_PARAMETER;
    return OpenKeyUtf8(key, isNull ? nullptr : path.c_str(), access, result);
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

KSPOSIX_API LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type,
                                     LPBYTE data, LPDWORD size) {
  if (ksposix::CallShouldFail(ksposix::Call::RegQueryValueExA)) return ERROR_ACCESS_DENIED;
  return QueryValueUtf8(key, valueName, reserved, type, data, size, true);
}

KSPOSIX_API LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type,
                                     LPBYTE data, LPDWORD size) {
  if (ksposix::CallShouldFail(ksposix::Call::RegQueryValueExW)) return ERROR_ACCESS_DENIED;
  try {
    std::string name;
    bool isNull;
    // A name that cannot be converted cannot match a stored one, so it is reported as not found.
    if (!WideToUtf8(valueName, name, isNull)) return ERROR_FILE_NOT_FOUND;
    return QueryValueUtf8(key, isNull ? nullptr : name.c_str(), reserved, type, data, size, false);
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

KSPOSIX_API LSTATUS RegCloseKey(HKEY key) {
  // Roots are never put in the set, so closing one does nothing and succeeds.
  if (IsRoot(key)) return ERROR_SUCCESS;
  OpenKey* open = reinterpret_cast<OpenKey*>(key);
  {
    std::lock_guard<std::mutex> lock(openKeysMutex);
    // The erase decides who destroys the key: if two threads close it at once, one removes it and
    // the other gets an invalid handle. After that no query can find the key, so it is destroyed
    // outside the lock.
    if (OpenKeys().erase(open) == 0) return ERROR_INVALID_HANDLE;
  }
  DestroyKey(open);
  return ERROR_SUCCESS;
}
