// The orvale program as a function: the arguments after the program's name,
// a console, and the exit status back. main() is a thin wrapper over it, and
// tests run it in-process where a child process cannot be given what they
// need (a restricted token).
#pragma once

#include <string>
#include <vector>

#include "Console.h"

namespace orvale {

int RunOrvale(const std::vector<std::string>& arguments, Console& console);

}  // namespace orvale
