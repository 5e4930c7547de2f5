// Folders that the host reuses (a backups folder) and the files in them it
// trusts, and the links it follows. A folder is trusted only when it is the
// user's own or root's and nobody else may write it; a link only when the
// user or root made it; a file in such a folder only when the user owns it.
// On Windows the folder's access list decides, and these checks are the
// folder being a folder.
#pragma once

#include <string>

namespace hostkit {

// Whether the folder at `folder` (no trailing separator) is there; throws
// a Failure (kAccessDenied) that begins with `what` and says why when it is
// there and not to be trusted.
bool CheckTrustedFolder(const std::string& folder, const std::string& what);

// Makes the folder when it is missing (the ones above it as usual, itself
// for the owner only: 0700), then checks it as CheckTrustedFolder does.
void MakeTrustedFolder(const std::string& folder, const std::string& what);

// Whether `path` is a regular file of the user's own.
bool IsOwnFile(const std::string& path);

// The path that `path` leads to through symbolic links that the user or
// root made (the last part only; a link stays a link). A link that another
// user made is refused (a Failure), so that nobody can send the user's
// writes elsewhere.
std::string FollowOwnLinks(const std::string& path);

// Whether two paths name one file as the system compares names (without
// regard to case on Windows).
bool SamePath(const std::string& a, const std::string& b);

// Removes the file at `path` if it is there.
void RemoveFile(const std::string& path);

}  // namespace hostkit
