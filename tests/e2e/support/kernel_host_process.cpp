/*
 * Spawns helper processes for the end-to-end tests with their output captured in a file, and reaps
 * them against deadlines. spawn forks, ties the child to the parent with a parent-death signal,
 * redirects stdout and stderr, optionally caps descriptors, then execs; wait_for turns waitpid
 * results into one status code. KernelHostProcess owns a temporary directory, points this
 * process's ZYN_ROOT at it while it lives, starts the host there and waits until the admin channel
 * reports ready. running, stop and the destructor share pid_ and exit_status_, where pid_ of -1
 * means reaped. run_program runs a program to completion in a scratch directory and returns its
 * status and output.
 */
#include "kernel_host_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace zyn::e2e {

namespace {

// Starts a program with stdout and stderr into a file; throws on failure.
pid_t spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments,
            const std::filesystem::path& output, unsigned descriptor_limit = 0) {
  // argv[0] is the program path; the pointers stay valid because words does not change afterwards.
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // O_APPEND lets stdout and stderr share the file; O_CLOEXEC applies only to fd, while the dup2
  // copies survive execv.
  const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + output.string());
  // Read before fork so the child can tell whether the parent died before prctl took effect:
  // getppid would then differ.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  // The child exits with 125, 126 or 127 when parent-death setup, the descriptor limit or execv
  // fails, and wait_for reports that code as the exit status.
  if (pid == 0) {
    // A test that dies (a crash, ctest's timeout) takes its kernel host with it instead of leaving it
    // running with nobody to stop it.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(125);
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    if (descriptor_limit != 0) {
      // The soft and hard limits are set to the same value.
      const rlimit limit{descriptor_limit, descriptor_limit};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(126);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fd);
  // fd is closed before the fork result is checked, so it does not stay open on either path.
  if (pid < 0) throw std::system_error(errno, std::generic_category(), "fork");
  return pid;
}

// Waits for a child; the exit status, 128 + signal when killed, -1 on timeout.
int wait_for(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    // A child killed by SIGTERM (15) gives 143.
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // A waitpid error, such as a child already reaped elsewhere, returns -1 just like a timeout.
    if (done < 0 || std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A file that cannot be opened yields an empty string.
std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TemporaryDirectory::TemporaryDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zyn-e2e-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so pattern becomes the created path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  path_ = pattern;
}

// The error_code overload keeps the destructor from throwing when removal fails.
TemporaryDirectory::~TemporaryDirectory() {
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

std::filesystem::path kernel_host_program() { return ZYN_E2E_KERNEL_HOST; }
std::filesystem::path package_driver_module() { return ZYN_E2E_DRIVER_MODULE; }

KernelHostProcess::KernelHostProcess(KernelHostOptions options, std::chrono::milliseconds ready_timeout)
    : KernelHostProcess(std::move(options), KernelHostLimits{}, ready_timeout) {}

KernelHostProcess::KernelHostProcess(KernelHostOptions options, KernelHostLimits limits,
                                     std::chrono::milliseconds ready_timeout)
    : log_file_(directory_.path() / "kernel-host.log") {
  // The earlier ZYN_ROOT is saved so the destructor can restore it or unset it; the child inherits
  // the new value through fork.
  if (const char* root = std::getenv("ZYN_ROOT")) {
    had_root_ = true;
    previous_root_ = root;
  }
  ::setenv("ZYN_ROOT", directory_.path().c_str(), 1);
  std::vector<std::string> arguments;
  arguments.push_back("--driver");
  // An empty driver falls back to the package's driver module.
  arguments.push_back(options.driver.empty() ? package_driver_module().string() : options.driver.string());
  for (const std::string& board : options.boards) {
    arguments.push_back("--board");
    arguments.push_back(board);
  }
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  pid_ = spawn(kernel_host_program(), arguments, log_file_, limits.descriptors);
  const bool ready = eventually(
      [&] {
        // A host that exited ends the wait at once; the check after the wait tells exit apart from
        // readiness.
        if (!running()) return true;
        try {
          return admin()->command("status") == "ready\n";
        } catch (const std::exception&) {
          // Errors while the admin channel is not up yet count as not ready, so polling continues.
          return false;
        }
      },
      ready_timeout);
  // directory_ is already built, so it is still removed when the throw leaves the constructor.
  if (!ready || !running()) {
    stop();
    throw std::runtime_error("the kernel host did not become ready:\n" + log());
  }
}

KernelHostProcess::~KernelHostProcess() {
  stop();
  if (had_root_) {
    ::setenv("ZYN_ROOT", previous_root_.c_str(), 1);
  } else {
    ::unsetenv("ZYN_ROOT");
  }
}

// Reaps the child if it has ended and records its status, so stop can report it later.
bool KernelHostProcess::running() {
  if (pid_ < 0) return false;
  int status = 0;
  const pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done == pid_) {
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -1;
    return false;
  }
  return true;
}

std::unique_ptr<khost::AdminClient> KernelHostProcess::admin() const {
  // Each call returns a new client on the state directory.
  return std::make_unique<khost::AdminClient>(directory_.path());
}

int KernelHostProcess::stop(std::chrono::milliseconds timeout) {
  // After the child is reaped, stop sends nothing and returns the recorded status.
  if (!running()) return exit_status_;
  ::kill(pid_, SIGTERM);
  exit_status_ = wait_for(pid_, timeout);
  // A host that ignores SIGTERM within the timeout is killed; exit_status_ stays -1 in that case.
  if (exit_status_ < 0) {
    ::kill(pid_, SIGKILL);
    wait_for(pid_, std::chrono::seconds(30));
  }
  pid_ = -1;
  return exit_status_;
}

std::string KernelHostProcess::log() const { return read_file(log_file_); }

ProgramResult run_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                          std::chrono::milliseconds timeout) {
  // The scratch directory and its output file are removed on return, after the output has been
  // read.
  TemporaryDirectory scratch;
  const std::filesystem::path output = scratch.path() / "output";
  const pid_t pid = spawn(program, arguments, output);
  ProgramResult result;
  result.exit_status = wait_for(pid, timeout);
  // On timeout the program is killed and exit_status stays -1.
  if (result.exit_status < 0) {
    ::kill(pid, SIGKILL);
    wait_for(pid, std::chrono::seconds(30));
  }
  result.output = read_file(output);
  return result;
}

}  // namespace zyn::e2e
