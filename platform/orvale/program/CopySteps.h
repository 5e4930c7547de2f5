// The steps that import, export and restore share: the module's session,
// one copy operation into a place, and the backup of a destination before
// it is written.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "BackupFolder.h"
#include "BoardChooser.h"
#include "Commands.h"
#include "CopyOperation.h"
#include "ModuleSession.h"
#include "Place.h"

namespace orvale {

// Fails the remaining steps of a run: the status and what to tell.
struct Failure {
  HRESULT status = E_FAIL;
  std::string text;                    // orvale's own account
  std::optional<std::string> message;  // the module's message
};

// Loads the module (--module, else beside the program) in the language of
// --lang, else the environment's.
HRESULT OpenSession(const CommonOptions& common, ModuleSession* session, std::string* error);

// Copies the place's file to `to` when there is one.
HRESULT CopyPlaceFile(const Place& place, const std::string& to, std::string* error);

// Whether `destination` could be written now: its file replaced (a live
// system's store file too), and a live system's store locked for changes
// (the lock is given back at once). On failure `error` names the place and
// why.
HRESULT CheckWritable(const Place& destination, std::string* error);

// Runs one operation into `destination`; a .kce destination is saved when
// the module has written its stream. With `freshStream`, the provider's
// stream of a .kce is dropped first (other providers' streams stay).
bool RunInto(ModuleSession& session, IUnknown* source, const Place& destination,
             BoardChooser& chooser, const CopyOperation::Progress& progress,
             OperationReport* report, Failure* failure, bool freshStream = false);

// Keeps what `destination` holds before it is written, in `folder`: the
// live system's boards exported through the module into a .kce, a file
// copied as it is. A file that is not there yet has nothing to keep
// (`taken` stays empty). Then the destination's backups beyond the newest
// `options.keep` are removed (into `pruned`), all but `options.spare`. On failure nothing is kept and
// `failure` says why.
bool TakeBackup(ModuleSession& session, const Place& destination, const BackupFolder& folder,
                const BackupOptions& options, std::optional<BackupEntry>* taken,
                std::vector<std::string>* pruned, Failure* failure);

}  // namespace orvale
