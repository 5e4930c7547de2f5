// Folders: exclusive creation, owner-only descriptors, removal, handles on
// folders, the path of a handle and the owner of what a handle holds, as a
// save uses them for its private folder beside a template file. The
// common expectations run against Windows (Wine) too.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "TestFolders.h"

#if !defined(_WIN32)
#include <ks_posix/testing_calls.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using ks::testing::PathSeparator;
using ks::testing::TempFolder;

DWORD LastErrorOf(BOOL result) { return result ? 0u : GetLastError(); }

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

std::string ReadFile(const std::string& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return "<none>";
  char block[256];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
  std::fclose(file);
  return bytes;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A descriptor whose one entry allows `mask` to `sid` (by default full
// access to the owner, S-1-3-4, inherited), its list protected, all in the
// object.
class Descriptor {
 public:
  explicit Descriptor(BYTE authority = 3, DWORD rid = SECURITY_CREATOR_OWNER_RIGHTS_RID) {
    SID_IDENTIFIER_AUTHORITY from = {{0, 0, 0, 0, 0, authority}};
    EXPECT_TRUE(InitializeSid(sid_, &from, 1));
    *GetSidSubAuthority(sid_, 0) = rid;
    PACL acl = reinterpret_cast<PACL>(acl_);
    EXPECT_TRUE(InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION));
    EXPECT_TRUE(InitializeAcl(acl, sizeof acl_, ACL_REVISION));
    EXPECT_TRUE(AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                                      FILE_ALL_ACCESS, sid_));
    EXPECT_TRUE(SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE));
    EXPECT_TRUE(SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED));
    attributes_ = SECURITY_ATTRIBUTES{sizeof attributes_, &descriptor_, FALSE};
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }
  SECURITY_DESCRIPTOR* Get() { return &descriptor_; }

 private:
  SECURITY_DESCRIPTOR descriptor_{};
  alignas(DWORD) BYTE acl_[64] = {};
  alignas(DWORD) BYTE sid_[SECURITY_MAX_SID_SIZE] = {};
  SECURITY_ATTRIBUTES attributes_{};
};
using OwnerOnly = Descriptor;

HANDLE OpenFolder(const std::string& path, DWORD flags = FILE_FLAG_BACKUP_SEMANTICS) {
  return CreateFileA(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, flags, nullptr);
}

// The path GetFinalPathNameByHandleA gives for `handle`; empty on failure.
std::string FinalPath(HANDLE handle) {
  char path[MAX_PATH + 8];
  const DWORD length = GetFinalPathNameByHandleA(handle, path, sizeof path, 0);
  if (length == 0 || length >= sizeof path) return std::string();
  return std::string(path, length);
}

// Whether what `handle` holds is owned by the process's user.
bool OwnedByTheUser(HANDLE handle) {
  alignas(8) BYTE descriptor[256];
  DWORD needed = 0;
  if (!GetKernelObjectSecurity(handle, OWNER_SECURITY_INFORMATION, descriptor, sizeof descriptor,
                               &needed))
    return false;
  PSID owner = nullptr;
  BOOL defaulted = TRUE;
  EXPECT_TRUE(GetSecurityDescriptorOwner(descriptor, &owner, &defaulted));
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  alignas(8) BYTE buffer[256];
  EXPECT_TRUE(GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &needed));
  const bool same = EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid) != FALSE;
  EXPECT_TRUE(CloseHandle(token));
  return same;
}

TEST(CreateFolder, MakesANewNameOrFails) {
  TempFolder folder;
  const std::string made = folder.Path() + "made";
  ASSERT_TRUE(CreateDirectoryA(made.c_str(), nullptr));
  EXPECT_TRUE(IsFolder(made));
  EXPECT_EQ(LastErrorOf(CreateDirectoryA(made.c_str(), nullptr)),
            static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  const std::string file = folder.Path() + "file";
  ASSERT_TRUE(WriteFile(file, "kept"));
  EXPECT_EQ(LastErrorOf(CreateDirectoryA(file.c_str(), nullptr)),
            static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(ReadFile(file), "kept");
  const std::string inMissing = folder.Path() + "missing" + PathSeparator() + "made";
  EXPECT_EQ(LastErrorOf(CreateDirectoryA(inMissing.c_str(), nullptr)),
            static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(RemoveDirectoryA(made.c_str()));
}

TEST(RemoveFolder, RemovesAnEmptyFolderOnly) {
  TempFolder folder;
  const std::string made = folder.Path() + "made";
  ASSERT_TRUE(CreateDirectoryA(made.c_str(), nullptr));
  const std::string inside = made + PathSeparator() + "inside";
  ASSERT_TRUE(WriteFile(inside, "x"));
  EXPECT_EQ(LastErrorOf(RemoveDirectoryA(made.c_str())), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_EQ(LastErrorOf(RemoveDirectoryA(inside.c_str())), static_cast<DWORD>(ERROR_DIRECTORY));
  ASSERT_TRUE(DeleteFileA(inside.c_str()));
  EXPECT_TRUE(RemoveDirectoryA(made.c_str()));
  EXPECT_FALSE(IsFolder(made));
  EXPECT_EQ(LastErrorOf(RemoveDirectoryA(made.c_str())), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  const std::string inMissing = made + PathSeparator() + "deeper";
  EXPECT_EQ(LastErrorOf(RemoveDirectoryA(inMissing.c_str())),
            static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

// A folder made with the owner-only descriptor, opened as a folder: the
// handle's path reaches it, files made there are found under its name, and
// it is the user's own.
TEST(OwnerOnlyFolder, IsTheUsersAndReachedThroughItsHandle) {
  TempFolder folder;
  OwnerOnly ownerOnly;
  const std::string made = folder.Path() + "private";
  ASSERT_TRUE(CreateDirectoryA(made.c_str(), ownerOnly.Attributes()));
#if !defined(_WIN32)
  struct stat info;
  ASSERT_EQ(lstat(made.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u) << std::oct << info.st_mode;
#endif
  SetLastError(0);
  EXPECT_EQ(OpenFolder(made, 0), INVALID_HANDLE_VALUE) << "a folder needs backup semantics";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  HANDLE handle = OpenFolder(made, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(OwnedByTheUser(handle));

  const std::string path = FinalPath(handle);
  ASSERT_FALSE(path.empty());
  // Too small: at least the length (Windows documents the size with the
  // terminator; Wine's narrow form answers the length).
  char small[4] = {'x', 'x', 'x', 'x'};
  EXPECT_GE(GetFinalPathNameByHandleA(handle, small, sizeof small, 0), path.size());
  const std::string inside = path + PathSeparator() + "inside.txt";
  ASSERT_TRUE(WriteFile(inside, "written through the handle's path"));
  EXPECT_EQ(ReadFile(made + PathSeparator() + "inside.txt"), "written through the handle's path");
  // A file is moved out of it by that path, as a save moves its result.
  const std::string out = folder.Path() + "out.txt";
  ASSERT_TRUE(MoveFileExA(inside.c_str(), out.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadFile(out), "written through the handle's path");
  EXPECT_TRUE(CloseHandle(handle));
  EXPECT_TRUE(RemoveDirectoryA(made.c_str()));
  EXPECT_TRUE(DeleteFileA(out.c_str()));
}

TEST(ProcessToken, AnswersTheUserAndTheSizeItNeeds) {
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  DWORD needed = 0;
  SetLastError(0);
  EXPECT_FALSE(GetTokenInformation(token, TokenUser, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_GT(needed, sizeof(TOKEN_USER));
  alignas(8) BYTE user[256];
  alignas(8) BYTE again[256];
  ASSERT_LE(needed, sizeof user);
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, user, needed, &needed));
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, again, sizeof again, &needed));
  EXPECT_TRUE(EqualSid(reinterpret_cast<TOKEN_USER*>(user)->User.Sid,
                       reinterpret_cast<TOKEN_USER*>(again)->User.Sid));
  alignas(8) BYTE owner[256];
  EXPECT_TRUE(GetTokenInformation(token, TokenOwner, owner, sizeof owner, &needed));
  EXPECT_NE(reinterpret_cast<TOKEN_OWNER*>(owner)->Owner, nullptr);
  EXPECT_TRUE(CloseHandle(token));
}

#if !defined(_WIN32)

// An existing name of any kind is never taken over: a link, dangling or
// not, stays a link and what it points at stays as it was.
TEST(CreateFolder, NeverFollowsALinkAtTheName) {
  TempFolder folder;
  const std::string target = folder.MakeFolder("target");
  const std::string link = folder.Path() + "link";
  const std::string dangling = folder.Path() + "dangling";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(symlink((folder.Path() + "nothing").c_str(), dangling.c_str()), 0);
  OwnerOnly ownerOnly;
  for (const std::string& name : {link, dangling}) {
    EXPECT_EQ(LastErrorOf(CreateDirectoryA(name.c_str(), ownerOnly.Attributes())),
              static_cast<DWORD>(ERROR_ALREADY_EXISTS))
        << name;
    struct stat info;
    ASSERT_EQ(lstat(name.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << name;
    EXPECT_EQ(LastErrorOf(RemoveDirectoryA(name.c_str())), static_cast<DWORD>(ERROR_DIRECTORY))
        << "a link is not removed";
  }
  struct stat info;
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u) << "the folder a link points at keeps its mode";
  EXPECT_FALSE(IsFolder(folder.Path() + "nothing")) << "nothing made where a link points";
}

// The mode of a folder: 0777 less the umask without a descriptor, the
// owner-only 0700 with one, whatever the umask leaves.
TEST(CreateFolder, ModesFollowTheDescriptorAndTheUmask) {
  TempFolder folder;
  OwnerOnly ownerOnly;
  struct Case {
    mode_t umask;
    bool ownerOnly;
    mode_t mode;
  };
  int i = 0;
  for (const Case& c : {Case{022, false, 0755}, Case{002, false, 0775}, Case{022, true, 0700},
                        Case{0, true, 0700}, Case{077, true, 0700}}) {
    const mode_t saved = umask(c.umask);
    const std::string made = folder.Path() + "made" + std::to_string(++i);
    ASSERT_TRUE(CreateDirectoryA(made.c_str(), c.ownerOnly ? ownerOnly.Attributes() : nullptr));
    umask(saved);
    struct stat info;
    ASSERT_EQ(lstat(made.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.mode) << "case " << i;
  }
}

// The layer serves descriptors that grant the owner alone, and the
// default; it refuses any other rather than make a folder it cannot honour.
TEST(CreateFolder, OtherDescriptorsAreRefused) {
  TempFolder folder;
  Descriptor system(5, SECURITY_LOCAL_SYSTEM_RID);
  EXPECT_TRUE(CreateDirectoryA((folder.Path() + "system").c_str(), system.Attributes()));
  Descriptor everyone(1, 0);  // S-1-1-0
  EXPECT_EQ(
      LastErrorOf(CreateDirectoryA((folder.Path() + "everyone").c_str(), everyone.Attributes())),
      static_cast<DWORD>(ERROR_INVALID_SECURITY_DESCR));
  // No list, and a null one: the default.
  Descriptor open;
  ASSERT_TRUE(SetSecurityDescriptorDacl(open.Get(), TRUE, nullptr, FALSE));
  const mode_t saved = umask(022);
  EXPECT_TRUE(CreateDirectoryA((folder.Path() + "null").c_str(), open.Attributes()));
  ASSERT_TRUE(SetSecurityDescriptorDacl(open.Get(), FALSE, nullptr, FALSE));
  EXPECT_TRUE(CreateDirectoryA((folder.Path() + "none").c_str(), open.Attributes()));
  umask(saved);
  for (const char* name : {"null", "none"}) {
    struct stat info;
    ASSERT_EQ(lstat((folder.Path() + name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u) << name;
  }
  EXPECT_FALSE(IsFolder(folder.Path() + "everyone"));
  // A list too small for an entry.
  alignas(DWORD) BYTE small[12];
  PACL acl = reinterpret_cast<PACL>(small);
  ASSERT_TRUE(InitializeAcl(acl, sizeof small, ACL_REVISION));
  alignas(DWORD) BYTE sid[SECURITY_MAX_SID_SIZE];
  SID_IDENTIFIER_AUTHORITY creator = SECURITY_CREATOR_SID_AUTHORITY;
  ASSERT_TRUE(InitializeSid(sid, &creator, 1));
  EXPECT_EQ(GetLengthSid(sid), 12u);
  EXPECT_EQ(LastErrorOf(AddAccessAllowedAceEx(acl, ACL_REVISION, 0, FILE_ALL_ACCESS, sid)),
            static_cast<DWORD>(ERROR_ALLOTTED_SPACE_EXCEEDED));
}

// Where Windows keeps an open folder from being renamed, Linux does not:
// the handle's path keeps reaching the folder itself, so what another user
// puts at its old name (a link to elsewhere) is never written through.
TEST(OwnerOnlyFolder, ItsHandlesPathOutlivesARenameAndALinkAtItsName) {
  TempFolder folder;
  OwnerOnly ownerOnly;
  const std::string made = folder.Path() + "private";
  const std::string elsewhere = folder.MakeFolder("elsewhere");
  ASSERT_TRUE(CreateDirectoryA(made.c_str(), ownerOnly.Attributes()));
  HANDLE handle = OpenFolder(made, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  const std::string path = FinalPath(handle);
  const std::string renamed = folder.Path() + "renamed";
  ASSERT_EQ(rename(made.c_str(), renamed.c_str()), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), made.c_str()), 0);
  ASSERT_TRUE(WriteFile(path + "/inside.txt", "here"));
  EXPECT_EQ(ReadFile(renamed + "/inside.txt"), "here");
  EXPECT_EQ(ReadFile(elsewhere + "inside.txt"), "<none>");
  EXPECT_TRUE(CloseHandle(handle));

  // Opened without following: the link itself, owned by whoever made it.
  HANDLE link = OpenFolder(made, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
  ASSERT_NE(link, INVALID_HANDLE_VALUE);
  if (geteuid() == 0) {
    ASSERT_EQ(lchown(made.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(OwnedByTheUser(link)) << "a link another user made";
    ASSERT_EQ(chown(elsewhere.c_str(), 65534, 65534), 0);
    HANDLE theirs = OpenFolder(elsewhere);
    ASSERT_NE(theirs, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(OwnedByTheUser(theirs)) << "a folder another user owns";
    EXPECT_TRUE(CloseHandle(theirs));
  }
  EXPECT_TRUE(CloseHandle(link));
}

TEST(FolderCalls, ChosenCallsFail) {
  TempFolder folder;
  const std::string made = folder.Path() + "made";
  ASSERT_TRUE(KsPosixFailCall("CreateDirectoryA", 1, 0));
  EXPECT_EQ(LastErrorOf(CreateDirectoryA(made.c_str(), nullptr)),
            static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(CreateDirectoryA(made.c_str(), nullptr));
  const std::string file = folder.Path() + "file";
  ASSERT_TRUE(WriteFile(file, "x"));
  ASSERT_TRUE(KsPosixFailCall("MoveFileExA", 1, 0));
  const std::string moved = folder.Path() + "moved";
  EXPECT_EQ(LastErrorOf(MoveFileExA(file.c_str(), moved.c_str(), 0)),
            static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(MoveFileExA(file.c_str(), moved.c_str(), 0));
  KsPosixDisarmCallFailures();
}

#endif

}  // namespace
