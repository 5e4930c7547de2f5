// The process as the host program sees it: its own folder, its environment,
// its terminal. One small file per system says how.
#pragma once

#include <string>
#include <vector>

namespace hostkit {

// The folder of the running program, with its trailing separator.
std::string ProgramFolder();

// Sets (or, with null, removes) an environment setting of this process, as
// the system's calls and the C run-time both read it.
void SetSetting(const std::string& name, const char* value);

// The settings that name the system's temporary folder.
std::vector<std::string> TemporaryFolderSettings();

// Whether a person is there: standard input and standard error are a
// terminal.
bool OnATerminal();

// Makes the console take UTF-8 text (on Windows; natively it does).
void UseUtf8Console();

}  // namespace hostkit
