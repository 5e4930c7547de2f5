// What orvale takes from the system it runs on: where the live system's
// store lies by default, the user's own folder of backups, the user's
// language. One small file per system says how (SystemPlacesPosix.cpp,
// SystemPlacesWin32.cpp).
#pragma once

#include <cstdint>
#include <string>

namespace orvale {

// /var/lib/orvale/system.json natively, %ProgramData%\orvale\system.json on
// Windows.
std::string DefaultStorePath();
// $XDG_STATE_HOME/orvale/backups (by default ~/.local/state/orvale/backups)
// natively, %LOCALAPPDATA%\orvale\backups on Windows.
std::string UserBackupsFolder();
// The language of the user: natively LC_ALL, LC_MESSAGES or LANG (the first
// that is set), on Windows the user's interface language.
uint32_t EnvironmentLanguage();

}  // namespace orvale
