// orvale's commands, each run from its parsed options, talking through a
// Console and answering the exit status.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Console.h"

namespace orvale {

struct CommonOptions {
  std::string module;  // the provider module; "" for ksGPIBpc.pce beside the program
  std::string lang;    // "" for the environment's language
};

struct ShowOptions {
  std::string place;
  std::string store;
  bool json = false;
};

struct ExportOptions {
  std::string to;
  std::string from = "system";
  std::string store;
};

struct ImportOptions {
  std::string source;
  std::string into = "system";
  std::string store;
  std::vector<std::string> maps;
  bool yes = false;
  bool dryRun = false;
  bool json = false;
};

struct SystemOptions {
  std::string action;  // "add", "set" or "remove"
  std::string store;
  int number = -1;
  std::optional<std::string> name;
  std::optional<std::string> address;
  std::vector<std::string> sets;  // "field=value"
};

int RunShow(const CommonOptions& common, const ShowOptions& options, Console& console);
int RunExport(const CommonOptions& common, const ExportOptions& options, Console& console);
int RunImport(const CommonOptions& common, const ImportOptions& options, Console& console);
int RunSystem(const SystemOptions& options, Console& console);

}  // namespace orvale
