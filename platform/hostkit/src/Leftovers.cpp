/*
 * Keeps one process-wide list of paths to delete, guarded by one mutex. Paths are added when made
 * and forgotten once they need no removal; RemoveAll deletes whatever is still listed and empties
 * the list.
 */
#include "hostkit/Leftovers.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

namespace hostkit {

namespace {

std::mutex& Mutex() {
  static std::mutex mutex;
  return mutex;
}

// Path -> whether it is a folder.
std::map<std::string, bool>& Registered() {
  static std::map<std::string, bool> paths;
  return paths;
}

}  // namespace

void Leftovers::AddFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(Mutex());
  // Adding a path again replaces its kind instead of listing it twice.
  Registered()[path] = false;
}

void Leftovers::AddFolder(const std::string& path) {
  std::lock_guard<std::mutex> lock(Mutex());
  Registered()[path] = true;
}

void Leftovers::Forget(const std::string& path) {
  std::lock_guard<std::mutex> lock(Mutex());
  Registered().erase(path);
}

void Leftovers::RemoveAll() {
  std::lock_guard<std::mutex> lock(Mutex());
  for (const auto& [path, folder] : Registered()) {
    // With an error code a failed removal does not throw, so the paths after it are still tried.
    std::error_code ignored;
    if (folder)
      std::filesystem::remove_all(std::filesystem::path(path), ignored);
    else
      std::filesystem::remove(std::filesystem::path(path), ignored);
  }
  Registered().clear();
}

}  // namespace hostkit
