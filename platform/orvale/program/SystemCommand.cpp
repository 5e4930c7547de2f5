// system add|set|remove: boards put into a live system's store by hand, as
// there is no hardware to find them. Every stored field of a new board is
// written (the defaults of a fresh record for those not given), so that the
// module can read the board back; prop14 defaults to 0, since 0xFF marks a
// record that holds no board. The store keeps what the provider can take:
// at most 100 boards, numbers 0 to 255, texts of at most 99 bytes. Each
// command holds the live system's writer lock from its read to its commit.
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <system_error>
#include <variant>

#include "BoardRecord.h"
#include "CommandBoundary.h"
#include "Commands.h"
#include "Place.h"
#include "PlaceBoards.h"
#include "WriterLock.h"
#include "hostkit/Failure.h"
#include "host/Identifiers.h"
#include "orvale/TextConversion.h"
#include "ovs/NamedStores.h"
#include "ovs/Store.h"
#include "StatusText.h"
#include "hostkit/Files.h"

namespace orvale {

namespace {

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A stored field's value from the command line.
struct Setting {
  const BoardField* field;
  int32_t number = 0;
  std::string text;  // UTF-8
};

// A text the record holds: at most 99 bytes in the system's code page.
void CheckText(const std::string& option, const std::string& text) {
  const size_t bytes = AnsiFromUtf8(text).size();
  if (bytes > BoardRecord::kTextBytes - 1)
    throw UsageError(option + ": " + std::to_string(bytes) +
                     " bytes; a board's texts hold at most " +
                     std::to_string(BoardRecord::kTextBytes - 1));
}

bool ParseSetting(const std::string& text, Setting* setting, std::string* error) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos) {
    *error = "--set " + text + ": expected FIELD=VALUE";
    return false;
  }
  const std::string name = text.substr(0, equals);
  const std::string value = text.substr(equals + 1);
  setting->field = FindBoardField(name);
  if (!setting->field || setting->field->property == 0) {
    std::string names;
    for (const BoardField& field : BoardFields())
      if (field.property != 0) names += (names.empty() ? "" : ", ") + std::string(field.name);
    *error = "--set " + text + ": " + name + " is no field the store keeps (" + names + ")";
    return false;
  }
  if (setting->field->kind == FieldKind::Text) {
    CheckText("--set " + name, value);
    setting->text = value;
    return true;
  }
  errno = 0;
  char* end = nullptr;
  const long long number = std::strtoll(value.c_str(), &end, 0);
  const bool isByte = setting->field->kind == FieldKind::Byte;
  if (value.empty() || *end != '\0' || errno != 0 ||
      (isByte ? number < 0 || number > 255 : number < INT32_MIN || number > UINT32_MAX)) {
    *error = "--set " + text + ": " + name + " takes " +
             (isByte ? "a number from 0 to 255" : "a 32-bit number");
    return false;
  }
  setting->number = static_cast<int32_t>(static_cast<uint32_t>(number));
  return true;
}

HRESULT Apply(ovs::Store& store, const GUID& id, const Setting& setting) {
  if (setting.field->kind == FieldKind::Text)
    return store.SetText(id, setting.field->property, WideFromUtf8(setting.text));
  return store.SetInt(id, setting.field->property, setting.number);
}

// The number of boards the store holds.
size_t BoardCount(const ovs::Store& store) {
  const uint32_t holds = FindBoardField("prop14")->property;
  size_t count = 0;
  for (const ovs::ItemView& item : store.Items()) {
    if (!SameGuid(item.itemClass, kGpibInterfaceClassId)) continue;
    const auto found = item.properties.find(holds);
    const int32_t* value =
        found == item.properties.end() ? nullptr : std::get_if<int32_t>(&found->second);
    if (!value || (*value & 0xFF) != 0xFF) ++count;
  }
  return count;
}

// The item of board `number` (the first of them), or nullopt.
std::optional<GUID> FindBoard(const ovs::Store& store, int number) {
  const uint32_t boardNumber = FindBoardField("boardNumber")->property;
  for (const ovs::ItemView& item : store.Items()) {
    if (!SameGuid(item.itemClass, kGpibInterfaceClassId)) continue;
    const auto found = item.properties.find(boardNumber);
    if (found == item.properties.end()) continue;
    const int32_t* value = std::get_if<int32_t>(&found->second);
    if (value && *value == number) return item.id;
  }
  return std::nullopt;
}

// The JSON document of a system command.
void WriteSystemDocument(std::ostream& out, const SystemOptions& options, const std::string& store,
                         HRESULT status, const std::optional<std::string>& message) {
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  document["format"] = "orvale-system";
  document["version"] = 1;
  document["action"] = options.action;
  document["store"] = Utf8FromAnsi(store);
  document["board"] = "GPIB" + std::to_string(options.number);
  document["status"] = {{"name", StatusName(status)}, {"value", StatusValue(status)}};
  document["message"] =
      message ? nlohmann::ordered_json(*message) : nlohmann::ordered_json(nullptr);
  out << document.dump(2) << "\n";
}

}  // namespace

int RunSystem(const SystemOptions& options, Console& console) {
  const std::string what = "system " + options.action;
  std::string path = StorePath(options.store);
  CommandRun run{what.c_str(), "orvale-system", options.json, nullptr};
  run.documentFailure = [&](const hostkit::Failure& failure) {
    WriteSystemDocument(console.out, options, path, failure.Status(), failure.Text());
  };
  return RunCommand(run, console, [&]() {
    path = ForWriting(Place{PlaceKind::System, path}).path;
    if (options.number < 0 || options.number > 255)
      throw UsageError("--number takes a board number from 0 to 255");

    std::vector<Setting> settings;
    std::string error;
    if (options.name) {
      CheckText("--name", *options.name);
      settings.push_back(Setting{FindBoardField("nameText"), 0, *options.name});
    }
    if (options.address) {
      CheckText("--address", *options.address);
      settings.push_back(Setting{FindBoardField("addressText"), 0, *options.address});
    }
    for (const std::string& text : options.sets) {
      Setting setting{nullptr, 0, std::string()};
      if (!ParseSetting(text, &setting, &error)) throw UsageError(error);
      if (setting.field == FindBoardField("boardNumber"))
        throw UsageError("--set boardNumber: the board's number is --number");
      settings.push_back(setting);
    }

    if (options.action == "add") {
      // A new store file may need its folder.
      const std::filesystem::path folder = std::filesystem::path(path).parent_path();
      std::error_code ignored;
      if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
    } else if (!hostkit::PathExists(path)) {
      FailNoStore(path);
    }
    // A store that cannot be read is refused before its lock file is made;
    // from the read under the lock to the commit no other orvale writes
    // this live system.
    ovs::Store store;
    HRESULT status = ovs::Store::OpenFile(path, &store);
    if (FAILED(status)) hostkit::Fail(status, ovs::LastErrorMessage());
    const WriterLock lock(path, console.err);
    status = ovs::Store::OpenFile(path, &store);
    if (FAILED(status)) hostkit::Fail(status, ovs::LastErrorMessage());
    const std::optional<GUID> existing = FindBoard(store, options.number);
    const std::string board = "GPIB" + std::to_string(options.number);

    if (options.action == "add") {
      if (existing)
        hostkit::Fail(E_INVALIDARG,
                      path + " already holds " + board + " (use system set to change it)");
      if (BoardCount(store) >= kMaxBoards)
        hostkit::Fail(E_INVALIDARG, path + " holds " + std::to_string(BoardCount(store)) +
                                        " boards already; the provider takes at most " +
                                        std::to_string(kMaxBoards));
      const GUID id = ovs::Store::NewItemId();
      status = store.AddItem(id, kGpibInterfaceClassId);
      BoardRecord fresh;
      fresh.SetNumber(*FindBoardField("boardNumber"), options.number);
      fresh.SetNumber(*FindBoardField("prop14"), 0);
      for (const BoardField& field : BoardFields()) {
        if (FAILED(status) || field.property == 0) continue;
        if (field.kind == FieldKind::Text)
          status = store.SetText(id, field.property, WideFromUtf8(Utf8FromAnsi(fresh.Text(field))));
        else
          status = store.SetInt(id, field.property, fresh.StoreValue(field));
      }
      for (const Setting& setting : settings)
        if (SUCCEEDED(status)) status = Apply(store, id, setting);
    } else if (options.action == "set") {
      if (!existing) hostkit::Fail(E_INVALIDARG, path + " holds no " + board);
      for (const Setting& setting : settings)
        if (SUCCEEDED(status)) status = Apply(store, *existing, setting);
    } else if (options.action == "remove") {
      if (!existing) hostkit::Fail(E_INVALIDARG, path + " holds no " + board);
      status = store.RemoveItem(*existing);
    } else {
      hostkit::Fail(E_INVALIDARG, "unknown action");
    }
    if (SUCCEEDED(status)) status = store.Commit();
    if (FAILED(status)) {
      const std::string message = ovs::LastErrorMessage();
      store.Discard();
      hostkit::Fail(status, path + ": " + (message.empty() ? StatusInWords(status) : message));
    }
    const char* done = options.action == "add"   ? "added"
                       : options.action == "set" ? "changed"
                                                 : "removed";
    console.Notes(options.json) << done << " " << board << " in " << path << "\n";
    if (options.json) WriteSystemDocument(console.out, options, path, S_OK, std::nullopt);
    return kExitSuccess;
  });
}

}  // namespace orvale
