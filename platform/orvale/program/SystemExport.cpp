#include "SystemExport.h"

#include <system_error>

#include "CopySteps.h"
#include "ModuleSession.h"
#include "Workspace.h"

namespace orvale {

SystemExport::SystemExport(ModuleSession& session, const Place& system, Workspace& workspace)
    : expert_(session.Expert()),
      dataId_(session.DataId()),
      system_(system),
      path_(workspace.NewFile("system.kce")) {
  IpcExpert3* spare = session.SpareExpert();
  try {
    thread_ = std::thread([this, spare]() { Run(spare); });
  } catch (const std::system_error&) {
    // No thread to be had: the export runs through the session's own
    // expert when its bytes are asked for, after the plan.
  }
}

SystemExport::~SystemExport() {
  if (thread_.joinable()) thread_.join();
}

void SystemExport::Run(IpcExpert3* expert) noexcept {
  try {
    bytes_ = ExportSystem(expert, dataId_, system_, path_);
  } catch (...) {
    failure_ = std::current_exception();
  }
  ran_ = true;
}

void SystemExport::Wait() {
  if (thread_.joinable())
    thread_.join();
  else if (!ran_)
    Run(expert_);
}

std::string SystemExport::Bytes() {
  Wait();
  if (failure_) std::rethrow_exception(failure_);
  return std::move(bytes_);
}

}  // namespace orvale
