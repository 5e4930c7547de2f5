// A portable-configuration file (.kce): the streams that providers wrote,
// by provider data identifier, in a JSON document (docs/kce-format.md).
// The host opens the file into a stream provider (StreamProvider.h) that
// it hands to the module: Open answers PC_E_CLASS_NOT_FOUND for an
// identifier without a stream, Create makes a new one, and what a stream
// commits is stored in the provider. Save writes every stored stream back
// to the file, atomically (hostkit/Files.h); nothing reaches the file before.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "hostkit/Held.h"
#include "orvale/StreamProvider.h"

namespace orvale {

// A file that is not valid JSON or not a .kce document
// (HRESULT_FROM_WIN32(ERROR_INVALID_DATA)).
inline constexpr HRESULT kKceCorrupt = static_cast<HRESULT>(0x8007000Du);

// The most a .kce file may hold. The streams of a station's GPIB boards take
// kilobytes; anything near this is no portable configuration, and is
// refused (kFileTooLarge) before it is read into memory.
inline constexpr uint64_t kMaxKceFileBytes = uint64_t{64} << 20;

class KceFile {
 public:
  // The streams of a document, by data identifier.
  struct GuidLess {
    bool operator()(const GUID& a, const GUID& b) const;
  };
  using Streams = std::map<GUID, Bytes, GuidLess>;

  // Opens the .kce at `path`. A missing file is an empty document unless
  // `mustExist` (then kFileNotFound). A corrupt one answers kKceCorrupt, one
  // larger than kMaxKceFileBytes kFileTooLarge, and `error` names the file
  // and what is wrong.
  static HRESULT Open(const std::string& path, bool mustExist, std::unique_ptr<KceFile>* out,
                      std::string* error);

  KceFile(const KceFile&) = delete;
  KceFile& operator=(const KceFile&) = delete;

  const std::string& Path() const { return path_; }
  // The provider over the file's streams; no reference for the caller.
  StreamProvider* Provider() const { return provider_.get(); }
  // Writes every stream the provider stores into the file (or into `path`).
  // A scratch copy that nothing outlives the run to read need not be
  // `durable` (flushed to the disk before it takes its name).
  HRESULT Save(std::string* error, bool durable = true) const {
    return SaveAs(path_, error, durable);
  }
  HRESULT SaveAs(const std::string& path, std::string* error, bool durable = true) const;

  // The document of `streams`, and back; `name` (the file's) heads every
  // message of `error`.
  static std::string Serialize(const Streams& streams);
  // Parse takes the fast scanner (KceScanner.h) and, for a document it
  // declines, the full reader, which ParseFully is alone.
  static HRESULT Parse(const std::string& text, const std::string& name, Streams* streams,
                       std::string* error);
  static HRESULT ParseFully(const std::string& text, const std::string& name, Streams* streams,
                            std::string* error);

 private:
  KceFile(std::string path, StreamProvider* provider);
  std::string path_;
  hostkit::Held<StreamProvider> provider_;
};

}  // namespace orvale
