#pragma once
// Running zyn the way a user does, with a state directory of the test's own.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace zyn::cli_test {

struct ZynRun {
  int exit_status = -1;  // -1: did not end in time (it was killed)
  std::string out;
  std::string err;
};

// A temporary state directory: ZYN_ROOT of the zyn runs of this process points
// at it. ZYN_LIBRARY_PATH is cleared: zyn finds the library of its build itself.
class StateDirectory {
 public:
  StateDirectory();
  ~StateDirectory();
  StateDirectory(const StateDirectory&) = delete;
  StateDirectory& operator=(const StateDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

ZynRun zyn(const std::vector<std::string>& arguments, std::chrono::seconds timeout = std::chrono::seconds(120));
// zyn as another user (uid and gid `uid`, no supplementary groups), through
// setpriv; the test process must be root.
ZynRun zyn_as(unsigned uid, const std::vector<std::string>& arguments,
              std::chrono::seconds timeout = std::chrono::seconds(120));
// Any program, its first word a path.
ZynRun run_command(std::vector<std::string> words, std::chrono::seconds timeout);

// zyn in the background with its stdout in a file; ended by end().
class BackgroundZyn {
 public:
  BackgroundZyn(const std::vector<std::string>& arguments, const std::filesystem::path& output);
  ~BackgroundZyn();
  BackgroundZyn(const BackgroundZyn&) = delete;
  BackgroundZyn& operator=(const BackgroundZyn&) = delete;
  std::string output() const;
  // Sends it a Ctrl-C (SIGINT).
  void interrupt() const;
  // Waits for its end (SIGINT first when `interrupt`); its exit status, -1 on timeout.
  int end(bool interrupt, std::chrono::seconds timeout = std::chrono::seconds(60));

 private:
  std::filesystem::path output_;
  pid_t pid_ = -1;
};

// Polls until condition() holds; false on timeout.
template <class Condition>
bool eventually(Condition condition, std::chrono::seconds timeout = std::chrono::seconds(60));

}  // namespace zyn::cli_test

#include <thread>

template <class Condition>
bool zyn::cli_test::eventually(Condition condition, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}
