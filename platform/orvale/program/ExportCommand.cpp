// export: the boards of a place (the live system by default) written into a
// .kce or a template file, anew: the module writes them into the workspace
// (a .kce as a copy of the one there, whose other providers' streams stay),
// and the result is put in place at once, keeping the file's mode and
// group; until then the file is as it was.
#include <ostream>

#include "BoardChooser.h"
#include "CommandBoundary.h"
#include "Commands.h"
#include "CopySteps.h"
#include "ModuleSession.h"
#include "Workspace.h"
#include "hostkit/Failure.h"
#include "hostkit/Files.h"

namespace orvale {

namespace {

int Export(const CommonOptions& common, const ExportOptions& options, Console& console) {
  const std::string store = StorePath(options.store);
  const Place sourcePlace = PlaceFrom(options.from, store);
  Place destination = PlaceFrom(options.to, store);
  if (destination.kind == PlaceKind::System)
    hostkit::Fail(E_INVALIDARG, "export writes a file; to change the live system, use import");
  destination = ForWriting(destination);

  Workspace workspace;
  Source source = OpenSource(sourcePlace, workspace);
  ModuleSession session(common.module, common.lang, workspace);

  console.out << "Export from " << sourcePlace.Describe() << " to " << destination.Describe() << "\n";
  Place fresh = destination;
  fresh.path = workspace.NewFolder("export") + hostkit::FileNameOf(destination.path);
  const std::optional<std::string> existing = PlaceBytes(destination);
  if (destination.kind == PlaceKind::Kce && existing) hostkit::WriteFileAtomically(fresh.path, *existing);
  PreselectionChooser preselection;
  const OperationReport report =
      RunInto(session, source.object->Object(), fresh, preselection, nullptr, true);
  const std::optional<std::string> bytes = PlaceBytes(fresh);
  hostkit::WriteFileAtomically(destination.path, bytes ? *bytes : std::string());
  for (const BoardPair& pair : report.applied) console.out << "exported " << pair.sourceLabel << "\n";
  console.out << report.applied.size() << " board(s) exported to " << destination.path << "\n";
  return kExitSuccess;
}

}  // namespace

int RunExport(const CommonOptions& common, const ExportOptions& options, Console& console) {
  return RunCommand("export", console, [&]() { return Export(common, options, console); });
}

}  // namespace orvale
