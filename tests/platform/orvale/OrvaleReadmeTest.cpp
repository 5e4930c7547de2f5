// The README's list of commands is the program's: every command that
// `orvale --help` lists is there, and each with exactly the options that
// its own help lists.
#include <windows.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "OrvaleFixture.h"

namespace ks::testing {
namespace {

std::string ReadmeText() {
  std::ifstream in(std::string(KS_SOURCE_DIR) + "/README.md");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The long options that a text names ("--store").
std::set<std::string> OptionsIn(const std::string& text) {
  std::set<std::string> options;
  const std::regex option(R"((?:^|[\s\[,|/])(--[a-z][a-z-]*))");
  for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it)
    options.insert((*it)[1]);
  options.erase("--help");
  return options;
}

// The commands and their options as the README's synopsis gives them:
// "show" -> its options; "system add" for each of add|set|remove.
std::map<std::string, std::set<std::string>> ReadmeCommands() {
  std::map<std::string, std::set<std::string>> commands;
  const std::string text = ReadmeText();
  const size_t start = text.find("    orvale show PLACE");
  std::istringstream lines(text.substr(start, text.find("\n\n", start) - start));
  std::string line;
  std::vector<std::string> current;
  while (std::getline(lines, line)) {
    if (line.rfind("    orvale ", 0) == 0) {
      std::istringstream words(line.substr(11));
      std::string word;
      words >> word;
      current.clear();
      if (word == "system") {
        std::string actions;
        words >> actions;
        for (size_t at = 0; at <= actions.size();) {
          const size_t bar = actions.find('|', at);
          current.push_back("system " + actions.substr(at, bar - at));
          if (bar == std::string::npos) break;
          at = bar + 1;
        }
      } else {
        current.push_back(word);
      }
    } else if (line.rfind("                  ", 0) != 0) {
      current.clear();
      continue;
    }
    for (const std::string& command : current)
      for (const std::string& option : OptionsIn(line.substr(4))) commands[command].insert(option);
    for (const std::string& command : current) commands[command];
  }
  return commands;
}

class OrvaleReadme : public OrvaleTest {};

TEST_F(OrvaleReadme, TheCommandListIsTheProgramsOwn) {
  const std::map<std::string, std::set<std::string>> readme = ReadmeCommands();
  const std::string help = Orvale({"--help"}).out;
  const size_t listed = help.find("Subcommands:");
  ASSERT_NE(listed, std::string::npos) << help;
  std::istringstream lines(help.substr(listed));
  std::string line;
  std::getline(lines, line);
  std::set<std::string> programs;
  while (std::getline(lines, line) && !line.empty()) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    programs.insert(name);
  }
  std::set<std::string> documented;
  for (const auto& entry : readme) documented.insert(entry.first.substr(0, entry.first.find(' ')));
  EXPECT_EQ(documented, programs);
  for (const auto& [command, options] : readme) {
    SCOPED_TRACE(command);
    std::vector<std::string> arguments;
    std::istringstream words(command);
    for (std::string word; words >> word;) arguments.push_back(word);
    arguments.push_back("--help");
    const std::string own = Orvale(arguments).out;
    const size_t start = own.find("Options:");
    const size_t end = own.find("\n\n", start);
    EXPECT_EQ(options, OptionsIn(own.substr(start, end - start))) << own;
  }
  // The options before the command, as the README names them.
  EXPECT_NE(ReadmeText().find("`--module FILE`, `--lang LANG`, `-q/--quiet`"), std::string::npos);
}

}  // namespace
}  // namespace ks::testing
