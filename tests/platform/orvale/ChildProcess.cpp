/*
 * Runs a program for a test and hands back its exit status and what it wrote to its two output
 * streams. The streams go to files in a temporary folder, not pipes, so a child with much output
 * never blocks on a reader. On Windows one call does it all; elsewhere the RunningChild
 * constructor starts the child, Wait collects it once, and the destructor kills a child nobody
 * waited for before it removes the files.
 */
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "../ovs/StoreFiles.h"
#include "TestFolders.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;
#endif

namespace ks::testing {

#if defined(_WIN32)

namespace {

// One argument as CreateProcess's command line quotes it (the rules of
// CommandLineToArgvW and the C run-time's parser).
std::string Quote(const std::string& argument) {
  // Backslashes alone need no quotes, as they are literal unless a quote follows. An empty
  // argument does need them, or it would vanish from the line.
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
    return argument;
  std::string out = "\"";
  // Backslashes are held back until the next character shows what they mean: before a quote they
  // double and one more escapes the quote, so one backslash and a quote become three backslashes
  // and a quote; before anything else they stay as they are.
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"')
      out.append(backslashes * 2 + 1, '\\');
    else
      out.append(backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  // Those at the end stand before the closing quote, so they double; otherwise the last one would
  // escape it.
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

// The C run-time writes a Windows console program's "\n" as "\r\n"; tests
// compare the text, so the line ends are read back as one "\n".
std::string OneLineEnd(std::string text) {
  std::string out;
  out.reserve(text.size());
  // Only a "\r" right before "\n" is dropped: "a\r\r\n" becomes "a\r\n", and a lone "\r" stays.
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

// Creates or empties the file and opens it with a handle that a child can inherit. The caller
// closes it.
HANDLE Inheritable(const std::string& path) {
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, TRUE};
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     const ChildOptions& options) {
  ChildResult result;
  TempFolder folder;
  const std::string outPath = folder.Path() + "out.txt";
  const std::string errPath = folder.Path() + "err.txt";
  HANDLE out = Inheritable(outPath);
  HANDLE err = Inheritable(errPath);
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, TRUE};
  HANDLE in = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                          OPEN_EXISTING, 0, nullptr);
  std::string line = Quote(program);
  for (const std::string& argument : arguments) line += " " + Quote(argument);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  // CreateProcessA takes a pointer to non-const characters, so the line gets a buffer and
  // terminator of its own.
  std::vector<char> mutableLine(line.begin(), line.end());
  mutableLine.push_back('\0');
  // The environment is inherited: the settings that natively go to the
  // child are set on the test's own process for the call.
  std::vector<std::pair<std::string, std::optional<std::string>>> restore;
  for (const std::string& setting : options.environment) {
    const size_t equals = setting.find('=');
    const std::string name = setting.substr(0, equals);
    char previous[4096];
    const DWORD length = GetEnvironmentVariableA(name.c_str(), previous, sizeof previous);
    restore.emplace_back(name, length ? std::optional<std::string>(previous) : std::nullopt);
    SetEnvironmentVariableA(name.c_str(), setting.substr(equals + 1).c_str());
  }
  // The TRUE lets the child inherit handles; without it the three standard handles above would
  // mean nothing there.
  const BOOL started = CreateProcessA(nullptr, mutableLine.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &process);
  // The child has its copy of the environment once it is created, so the test's own can be put
  // back before the wait.
  for (const auto& [name, value] : restore)
    SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr);
  if (started) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    result.status = static_cast<int>(code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  } else {
    ADD_FAILURE() << "CreateProcessA " << program << ": error " << GetLastError();
  }
  // The output handles do not share deletion, so the files could not be removed while these are
  // open.
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  result.out = OneLineEnd(FileBytes(outPath).value_or(""));
  result.err = OneLineEnd(FileBytes(errPath).value_or(""));
  return result;
}

#else

RunningChild::RunningChild(const std::string& program, const std::vector<std::string>& arguments,
                           const ChildOptions& options)
    : timeoutSeconds_(options.timeoutSeconds) {
  char pattern[] = "/tmp/ks-child-XXXXXX";
  // mkdtemp writes the name it made into pattern itself.
  folder_ = mkdtemp(pattern) ? pattern : "/tmp";
  outPath_ = folder_ + "/out.txt";
  errPath_ = folder_ + "/err.txt";

  std::vector<std::string> command;
  // setpriv replaces itself with the program, so the process id stays the one to signal and wait
  // for. The "--" ends its own options, so what follows is left to the program.
  if (options.user) {
    command = {"/usr/bin/setpriv", "--reuid=" + *options.user, "--regid=nogroup", "--clear-groups",
               "--"};
  }
  command.push_back(program);
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These point into the strings of command, which must not change from here until the spawn.
  for (std::string& argument : command) argv.push_back(argument.data());
  argv.push_back(nullptr);

  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) environment.push_back(*entry);
  for (const std::string& setting : options.environment) {
    // The name keeps its "=", so "AB=1" replaces "AB=0" but leaves "ABC=0". Old entries go first,
    // so the child finds one value, and a later setting of the same name wins.
    const std::string name = setting.substr(0, setting.find('=') + 1);
    for (auto it = environment.begin(); it != environment.end();)
      it = it->compare(0, name.size(), name) == 0 ? environment.erase(it) : it + 1;
    environment.push_back(setting);
  }
  std::vector<char*> envp;
  for (std::string& setting : environment) envp.push_back(setting.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A child that reads its input meets the end at once instead of waiting on a terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // The files are opened before the program or setpriv starts, so they belong to the test's user,
  // and a child under another user writes through the open descriptors despite mode 0600.
  posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // The folder changes before the program is started, so a relative program path is looked up from
  // there.
  if (options.folder) posix_spawn_file_actions_addchdir_np(&actions, options.folder->c_str());
  // The child's own signal mask and handlers start as the defaults.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawn returns the error number and does not search PATH. pid_ is set only after a
  // success, and the other methods test it before they signal or wait.
  if (spawned != 0) {
    ADD_FAILURE() << "posix_spawn " << argv[0] << ": error " << spawned;
    return;
  }
  pid_ = child;
}

// The kill comes before the blocking wait, which would otherwise last as long as the child does.
// The wait also keeps a zombie from staying behind.
RunningChild::~RunningChild() {
  if (pid_ > 0 && !waited_) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  std::remove(outPath_.c_str());
  std::remove(errPath_.c_str());
  rmdir(folder_.c_str());
}

// Once the child has been waited for, its id may belong to another process, so nothing is sent.
void RunningChild::Signal(int signal) {
  if (pid_ > 0 && !waited_) kill(pid_, signal);
}

// Can be called while the child runs and may then end in the middle of a line; a file that cannot
// be read gives "".
std::string RunningChild::ErrorSoFar() const { return FileBytes(errPath_).value_or(""); }

ChildResult RunningChild::Wait() {
  ChildResult result;
  if (pid_ <= 0 || waited_) return result;
  int status = 0;
  // The steady clock keeps the limit unmoved when the system time is set.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds_);
  for (;;) {
    // WNOHANG answers 0 while the child runs, which leads on to the deadline check and a 5 ms
    // sleep.
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (done < 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      ADD_FAILURE() << "the child " << pid_ << " ran for more than " << timeoutSeconds_
                    << " s and was killed";
      kill(pid_, SIGKILL);
      // Collects the killed child, so its status below reads 128 + 9 = 137 unless it ended by
      // itself just before.
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  waited_ = true;
  // Numbered as a shell does it: exit code 3 gives 3, an end by SIGTERM (15) gives 143.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = FileBytes(outPath_).value_or("");
  result.err = FileBytes(errPath_).value_or("");
  return result;
}

ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     const ChildOptions& options) {
  RunningChild child(program, arguments, options);
  // Both outputs are in the result before child's destructor deletes their files.
  return child.Wait();
}

#endif

}  // namespace ks::testing
