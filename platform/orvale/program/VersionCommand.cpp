// version (and --version): orvale's version, and the provider module's
// name and version as it registers them.
#include <nlohmann/json.hpp>

#include <ostream>

#include "CommandBoundary.h"
#include "Commands.h"
#include "KsVersion.h"
#include "ModuleSession.h"
#include "Workspace.h"
#include "orvale/TextConversion.h"

namespace orvale {

int RunVersion(const CommonOptions& common, const VersionOptions& options, Console& console) {
  return RunCommand(CommandRun{"version", "orvale-version", options.json, nullptr}, console, [&]() {
    // orvale's own version first, whatever becomes of loading the module.
    if (!options.json) console.out << "orvale " << ORVALE_VERSION << "\n" << std::flush;
    Workspace workspace;
    const ModuleSession session(common.module, common.lang, workspace, false);
    if (options.json) {
      nlohmann::ordered_json document = nlohmann::ordered_json::object();
      document["format"] = "orvale-version";
      document["version"] = 1;
      document["orvale"] = ORVALE_VERSION;
      document["provider"] = {{"name", session.ProviderName()},
                              {"version", session.ProviderVersion()},
                              {"module", Utf8FromAnsi(session.Path())}};
      console.out << document.dump(2) << "\n";
    } else {
      console.out << "provider " << session.ProviderName() << " " << session.ProviderVersion()
                  << " (" << session.Path() << ")\n";
    }
    return kExitSuccess;
  });
}

}  // namespace orvale
