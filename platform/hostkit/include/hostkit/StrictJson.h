// JSON as the host reads its own documents (stores, .kce files, backup
// notes): a document that is not valid JSON, or that gives one key twice in
// an object anywhere in it, is refused. A parser that let the last copy win
// would silently drop the first (a store's "items" given twice would read
// as the last list, and the next write would keep only that).
// Header-only: the users of hostkit that read JSON bring nlohmann/json.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace hostkit {

// The document in `text`; nullopt, with what is wrong in `problem` ("not
// valid JSON: ..." or "items[0].ints: the key \"0x58C00013\" appears
// twice"), when it is refused.
template <typename Json>
std::optional<Json> ParseStrictJson(const std::string& text, std::string* problem) {
  struct Frame {
    bool array = false;
    size_t index = 0;
    std::string key;
    std::set<std::string> keys;
  };
  struct Duplicate {
    std::string where;
  };
  std::vector<Frame> frames;
  const auto where = [&frames]() {
    std::string path;
    for (size_t i = 0; i + 1 < frames.size(); ++i) {
      const Frame& frame = frames[i];
      if (frame.array)
        path += "[" + std::to_string(frame.index) + "]";
      else
        path += (path.empty() ? "" : ".") + frame.key;
    }
    return path.empty() ? std::string("the document") : path;
  };
  const auto completed = [&frames]() {
    if (!frames.empty() && frames.back().array) ++frames.back().index;
  };
  typename Json::parser_callback_t callback = [&](int, typename Json::parse_event_t event,
                                                  Json& parsed) {
    using Event = typename Json::parse_event_t;
    switch (event) {
      case Event::object_start: frames.push_back(Frame{}); break;
      case Event::array_start: frames.push_back(Frame{true, 0, {}, {}}); break;
      case Event::key: {
        const std::string key = parsed.template get<std::string>();
        if (!frames.back().keys.insert(key).second)
          throw Duplicate{where() + ": the key \"" + key + "\" appears twice"};
        frames.back().key = key;
        break;
      }
      case Event::object_end:
      case Event::array_end:
        frames.pop_back();
        completed();
        break;
      case Event::value: completed(); break;
    }
    return true;
  };
  try {
    return Json::parse(text, callback);
  } catch (const Duplicate& duplicate) {
    *problem = duplicate.where;
  } catch (const typename Json::exception& error) {
    // A syntax error, or a number beyond a double: nlohmann's message after
    // its "[json.exception...] " tag.
    std::string what = error.what();
    const size_t tag = what.find("] ");
    if (what.rfind("[json.exception", 0) == 0 && tag != std::string::npos)
      what = what.substr(tag + 2);
    *problem = "not valid JSON: " + what;
  }
  return std::nullopt;
}

}  // namespace hostkit
