// The names of temporary files beside a file: "<path>.tmp-" and 16 random
// hex digits, so that no other run can foresee a name, and none that a dead
// run left can block a later one.
#pragma once

#include <string>

namespace hostkit {

std::string TemporaryNameFor(const std::string& path);

// Whether the file name `name` is a temporary name of a file named `base`
// (of this form, or "<base>.tmp-<process>-<count>" as earlier writers made
// them).
bool IsTemporaryNameOf(const std::string& name, const std::string& base);
// Whether `name` is a temporary name of any file.
bool IsTemporaryName(const std::string& name);

// Removes the temporary files of `path` that dead writers of this user
// left beside it: regular files the user owns that no live writer holds
// (natively a writer keeps its temporary file locked; on Windows an open
// file cannot be deleted, and one untouched for a minute is left over).
// Anything else there is left alone.
void RemoveDeadTemporaries(const std::string& path);
// The same for the temporary files of every file in `folder` (with its
// trailing separator).
void RemoveDeadTemporariesIn(const std::string& folder);

// 16 random hex digits.
std::string RandomHex();

}  // namespace hostkit
