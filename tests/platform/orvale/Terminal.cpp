/*
 * Runs a program on a pseudo-terminal of its own and plays the person at it. The constructor
 * starts the child, WaitFor and Wait pull its output into output_ through ReadSome, and Type sends
 * keys. ended_ records that the child has been reaped, so that no later call waits for or kills
 * that pid again.
 */
#include "Terminal.h"

#if !defined(_WIN32)

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace ks::testing {

Terminal::Terminal(const std::string& program, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment) {
  std::vector<std::string> command = {program};
  command.insert(command.end(), arguments.begin(), arguments.end());
  struct winsize size = {};
  size.ws_col = 200;
  size.ws_row = 50;
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ == 0) {
    for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
    // The signal mask survives fork and exec; an inherited block on SIGINT would keep Ctrl-C from
    // reaching the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    std::vector<char*> argv;
    for (std::string& argument : command) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only if execv fails; _exit skips the exit handlers copied from the parent.
    _exit(127);
  }
}

Terminal::~Terminal() {
  if (pid_ > 0 && !ended_) {
    kill(pid_, SIGKILL);
    Wait();
  }
  if (master_ >= 0) close(master_);
}

void Terminal::ReadSome(int timeoutMs) {
  struct pollfd ready = {master_, POLLIN, 0};
  if (poll(&ready, 1, timeoutMs) <= 0) return;
  char buffer[4096];
  const ssize_t got = read(master_, buffer, sizeof buffer);
  if (got > 0) output_.append(buffer, static_cast<size_t>(got));
  if (got < 0 && errno == EIO) {
    // The program closed the terminal: it has ended.
    int status = 0;
    if (!ended_ && waitpid(pid_, &status, 0) == pid_) {
      ended_ = true;
      // An exit code stays as it is and a signal becomes 128 plus its number, so death by SIGINT
      // (2) gives 130.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
}

bool Terminal::WaitFor(const std::string& text, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // The search starts after the previous match, so successive waits must name texts in the order
    // they appear.
    const size_t found = output_.find(text, consumed_);
    if (found != std::string::npos) {
      consumed_ = found + text.size();
      return true;
    }
    if (ended_ || std::chrono::steady_clock::now() >= deadline) return false;
    ReadSome(50);
  }
}

void Terminal::Type(const std::string& keys) {
  for (size_t written = 0; written < keys.size();) {
    const ssize_t put = write(master_, keys.data() + written, keys.size() - written);
    if (put <= 0) return;
    written += static_cast<size_t>(put);
  }
}

int Terminal::Wait() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ended_ && std::chrono::steady_clock::now() < deadline) {
    ReadSome(50);
    int status = 0;
    // The child can end without EIO having been read, so it is polled for here too.
    if (!ended_ && waitpid(pid_, &status, WNOHANG) == pid_) {
      ended_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      ReadSome(0);
    }
  }
  if (!ended_) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    ended_ = true;
    // -1 marks a program killed at the deadline, which no exit code or signal yields.
    status_ = -1;
  }
  return status_;
}

}  // namespace ks::testing

#endif
