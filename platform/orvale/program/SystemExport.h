// The live system's boards exported through the module on a thread of its
// own, for the backup of an import that holds the writers' lock: the store
// cannot change until the import is done, so the export is the same whether
// it runs before the plan or after it, and running beside the plan takes
// its time off the import. It uses a spare expert of the session and a file
// of the workspace of its own, and shares no object of the module with the
// plan. When no thread can be started, it runs through the session's
// expert when its bytes are asked for.
// Whatever it throws is thrown where its bytes are asked for; an export that
// nobody asks for (the plan failed or changed nothing) is waited for and
// dropped.
#pragma once

#include <windows.h>

#include <exception>
#include <string>
#include <thread>

#include "Place.h"
#include "host/ExpertInterfaces.h"

namespace orvale {

class ModuleSession;
class Workspace;

class SystemExport {
 public:
  // Starts the export of `system`. Call on the session's thread, before the
  // session's own expert is used again. Throws a Failure when the spare
  // expert cannot be made.
  SystemExport(ModuleSession& session, const Place& system, Workspace& workspace);
  ~SystemExport();
  SystemExport(const SystemExport&) = delete;
  SystemExport& operator=(const SystemExport&) = delete;

  // The exported .kce's bytes, once the export is done; throws what the
  // export threw (a Failure). Asked for once.
  std::string Bytes();

 private:
  void Run(IpcExpert3* expert) noexcept;
  void Wait();

  IpcExpert3* expert_;  // the session's own: for an export without a thread
  GUID dataId_;
  Place system_;
  std::string path_;
  std::thread thread_;
  bool ran_ = false;
  std::string bytes_;
  std::exception_ptr failure_;
};

}  // namespace orvale
