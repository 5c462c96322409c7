/*
 * Runs the zyn program as child processes with a test-owned environment. StateDirectory creates a
 * temporary directory and points ZYN_ROOT at it in this process's environment, which every child
 * made by fork and execv inherits. run_command forks and execs a program with its stdout and
 * stderr on two pipes, drains both until they close or a deadline passes, then waits for the exit
 * status and kills the child if it has not ended. BackgroundZyn starts zyn with both streams in
 * one file, which output() rereads while it runs, and end() or the destructor reaps it.
 */
#include "zyn_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace zyn::cli_test {

namespace {

// The pointers point into `words`, so `words` must outlive the returned vector and the execv that
// uses it; execv needs the trailing nullptr to find the end of the list.
std::vector<char*> argv_of(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

// Polls waitpid without blocking every 5 ms. A normal exit gives its code; a death by signal gives
// 128 plus the signal, so SIGKILL (9) gives 137. It gives -1 when the deadline passes or waitpid
// fails, and the caller must then reap the child itself.
int wait_for(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  while (true) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0 || std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The blocking waitpid after SIGKILL reaps the child, so no zombie is left behind.
void kill_and_reap(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

}  // namespace

// mkdtemp overwrites the XXXXXX in `pattern` with the name it created. setenv overwrites any
// earlier value, so the most recently built StateDirectory is the one later zyn runs use.
StateDirectory::StateDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zyn-cli-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  path_ = pattern;
  ::setenv("ZYN_ROOT", path_.c_str(), 1);
  ::unsetenv("ZYN_LIBRARY_PATH");
}

// The kernel host is stopped before its directory is removed. The error_code overload of
// remove_all reports a failure in `error`, which is then ignored, instead of throwing from a
// destructor.
StateDirectory::~StateDirectory() {
  // A kernel host the test left running ends with its directory.
  zyn({"kernel", "stop"});
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

ZynRun zyn(const std::vector<std::string>& arguments, std::chrono::seconds timeout) {
  // execv does not search PATH, so ZYN_CLI_PROGRAM must be a full path; it also becomes argv[0].
  std::vector<std::string> words{ZYN_CLI_PROGRAM};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return run_command(words, timeout);
}

ZynRun zyn_as(unsigned uid, const std::vector<std::string>& arguments, std::chrono::seconds timeout) {
  const std::string id = std::to_string(uid);
  // The test process must be root for setpriv to take on another uid and gid.
  std::vector<std::string> words{"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups",
                                 ZYN_CLI_PROGRAM};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return run_command(words, timeout);
}

ZynRun run_command(std::vector<std::string> words, std::chrono::seconds timeout) {
  int out_pipe[2];
  int err_pipe[2];
  // O_CLOEXEC keeps these pipe ends out of other programs this process starts. In the child, dup2
  // makes fd 1 and 2 without that flag, so only the dup'd ends survive the exec.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe");
  }
  const pid_t pid = ::fork();
  // In the child, _exit(127) is reached only if execv failed. It skips the parent's atexit
  // handlers and stream flushes, which would otherwise run a second time in the copy.
  if (pid == 0) {
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    std::vector<char*> argv = argv_of(words);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // The parent closed its write ends just above, so each read end reaches EOF once the child and
  // any process it left holding the pipes have closed them.
  ZynRun run;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open = 2;
  // Reading both pipes in one loop matters: a child that fills one pipe while the parent blocks on
  // the other would never finish.
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    if (::poll(fds, 2, 100) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      // A result of 0 means EOF; an error is treated the same way, and that stream stops being
      // read.
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // When the loop ends at the deadline, read ends still open are closed here. wait_for then gets
  // the same, already passed deadline, so it still reports a child that has already exited but
  // otherwise returns -1 at once.
  for (const pollfd& fd : fds)
    if (fd.fd >= 0) ::close(fd.fd);
  run.exit_status = wait_for(pid, deadline);
  if (run.exit_status < 0) kill_and_reap(pid);
  return run;
}

// The file is created or truncated with mode 0600, and stdout and stderr are both redirected into
// it, so output() shows the two streams interleaved.
BackgroundZyn::BackgroundZyn(const std::vector<std::string>& arguments, const std::filesystem::path& output)
    : output_(output) {
  std::vector<std::string> words{ZYN_CLI_PROGRAM};
  words.insert(words.end(), arguments.begin(), arguments.end());
  const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + output.string());
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    std::vector<char*> argv = argv_of(words);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fd);
}

// Kills only a child that end() has not already reaped; end() sets pid_ to -1.
BackgroundZyn::~BackgroundZyn() {
  if (pid_ > 0) kill_and_reap(pid_);
}

// Rereads the whole file on each call, so eventually() sees progress lines as the child writes
// them.
std::string BackgroundZyn::output() const {
  std::ifstream in(output_);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sends SIGINT and returns without waiting; end() does the waiting.
void BackgroundZyn::interrupt() const { ::kill(pid_, SIGINT); }

// With `interrupt` set, this SIGINT comes after any sent by interrupt(), so the child receives a
// second Ctrl-C. If the child has not ended by the timeout, it is killed and -1 is returned.
int BackgroundZyn::end(bool interrupt, std::chrono::seconds timeout) {
  if (interrupt) ::kill(pid_, SIGINT);
  const int status = wait_for(pid_, std::chrono::steady_clock::now() + timeout);
  if (status < 0) kill_and_reap(pid_);
  pid_ = -1;
  return status;
}

}  // namespace zyn::cli_test
