// Rewriting one section of a template file in place, keeping every other
// byte of the file.
#pragma once

#include <string>

namespace brivtel {

// Replaces the first section named `name` (compared without regard to
// ASCII case; sections are found as the template reader finds them) with
// `sectionText`, drops any further section of that name, or appends
// `sectionText` when there is none; a missing file is created. False when
// the file cannot be read or written.
bool ReplaceSection(const char* path, const char* name, const std::string& sectionText);

}  // namespace brivtel
