/*
 * Starts, stops and diagnoses the background zyn-kernel process of the state directory. Starting
 * finds the program, prepares the run folder, and forks a detached child whose output goes to a
 * log in that folder. It records the child's pid in a pid file beside the log, then polls the
 * admin status query until the host answers ready, a deadline passes or the child dies. Stopping
 * reads that pid file, sends SIGTERM and polls /proc until the process is gone. The other
 * functions turn the admin connection, /proc and file permissions into messages explaining why a
 * host cannot be reached or is not the expected one.
 */
#include "kernel_host_control.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/kernel/host/admin_client.h"
#include "platform/kernel/host/seqpacket.h"
#include "platform/state_dir.h"
#include "platform/user/module.h"
#include "tool_error.h"

namespace zyn::cli {

namespace {

// The pid file and the log both live here, and every path is recomputed from the state directory
// on each call.
std::filesystem::path run_folder() { return platform::state_directory() / "run"; }
std::filesystem::path pid_file() { return run_folder() / "zyn-kernel.pid"; }

std::filesystem::path own_folder() {
  std::error_code error;
  // Empty when /proc/self/exe cannot be read.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path{} : self.parent_path();
}

std::filesystem::path first_existing(std::initializer_list<std::filesystem::path> candidates) {
  for (const std::filesystem::path& candidate : candidates)
    if (!candidate.empty() && std::filesystem::exists(candidate)) return candidate;
  return {};
}

std::filesystem::path kernel_host_program(const std::filesystem::path& chosen) {
  // An explicit --kernel-host is used as given; the option's validator in the kernel command
  // already requires an existing file.
  if (!chosen.empty()) return chosen;
  // The kernel host of zyn's own package: beside it, installed (bin -> sbin) or in the build tree.
  const std::filesystem::path found = first_existing(
      {own_folder() / "zyn-kernel", (own_folder() / ZYN_KERNEL_HOST_FROM_INSTALLED_ZYN).lexically_normal(),
       (own_folder() / ZYN_KERNEL_HOST_FROM_BUILT_ZYN).lexically_normal()});
  if (found.empty()) throw ToolError("cannot find the kernel host zyn-kernel beside zyn (give it with --kernel-host)");
  return found;
}

// The state directory and its run folder, made usable; a failure names the
// folder and the reason (a permission, a file in the way).
void prepare_run_folder() {
  try {
    platform::ensure_state_directory();
  } catch (const std::filesystem::filesystem_error& error) {
    throw ToolError("cannot use the state directory " + state_directory_text() + ": " + error.code().message());
  }
  std::error_code error;
  std::filesystem::create_directories(run_folder(), error);
  // create_directories reports no error when the folder already exists, so write access is checked
  // separately. The errno from the failed access becomes the message.
  if (!error && ::access(run_folder().c_str(), W_OK) != 0) error.assign(errno, std::generic_category());
  if (error) {
    throw ToolError("cannot use the state directory " + state_directory_text() + ": its run folder " +
                    run_folder().string() + ": " + error.message());
  }
}

std::string tail_of_log() {
  std::ifstream in(kernel_log_file());
  std::ostringstream text;
  text << in.rdbuf();
  std::string log = text.str();
  // Keeps the last 4000 characters, so a 10000-character log becomes ... followed by everything
  // from character 6000 on.
  if (log.size() > 4000) log = "..." + log.substr(log.size() - 4000);
  return log;
}

// A live process that is a kernel host: its program file is named zyn-kernel.
bool is_kernel_host(int pid) {
  // kill with signal 0 only tests whether the process exists and may be signalled. The /proc exe
  // name then rules out a pid file whose number now belongs to another program.
  if (pid <= 0 || ::kill(pid, 0) != 0) return false;
  std::error_code error;
  const std::filesystem::path program =
      std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  return !error && program.filename() == "zyn-kernel";
}

pid_t spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into words, which stays alive until execv in the child.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // O_CLOEXEC keeps these descriptors out of the executed program except through the dup2 copies,
  // which do not carry the flag.
  const int log = ::open(kernel_log_file().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (log < 0) throw ToolError("cannot open " + kernel_log_file().string() + ": " + std::strerror(errno));
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t pid = ::fork();
  // In the child, setsid starts a new session so the terminal's hangup and interrupt signals do
  // not reach the host. stdin reads /dev/null and both output streams append to the log. If execv
  // fails the child ends with 127, which start_kernel_host sees as the host ending before it was
  // ready.
  if (pid == 0) {
    ::setsid();
    ::dup2(null, STDIN_FILENO);
    ::dup2(log, STDOUT_FILENO);
    ::dup2(log, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(log);
  // The parent drops its copies; the child keeps its own.
  if (null >= 0) ::close(null);
  // A failed fork is reported only after the descriptors are closed.
  if (pid < 0) throw ToolError(std::string("cannot start the kernel host: ") + std::strerror(errno));
  return pid;
}

}  // namespace

std::string state_directory_text() { return platform::state_directory().string(); }
std::filesystem::path kernel_log_file() { return run_folder() / "zyn-kernel.log"; }

namespace {

std::string user_name(uid_t uid) {
  // Falls back to the number, for example uid 1001, when there is no passwd entry.
  if (const passwd* entry = ::getpwuid(uid)) return entry->pw_name;
  return "uid " + std::to_string(uid);
}

std::string group_name(gid_t gid) {
  if (const group* entry = ::getgrgid(gid)) return entry->gr_name;
  return "gid " + std::to_string(gid);
}

// A process of user `owner` whose program is zyn-kernel; 0 when none is seen.
// The name and the owner of every process are open to every user in /proc.
int kernel_host_process_of(uid_t owner) {
  std::error_code error;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    // Only numeric entries are processes.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string program;
    struct stat process{};
    // The owner is the uid of the /proc/<pid> directory, and the first matching process is
    // returned.
    if (std::getline(comm, program) && program == "zyn-kernel" && ::stat(entry.path().c_str(), &process) == 0 &&
        process.st_uid == owner)
      return std::stoi(name);
  }
  return 0;
}

// When this user may not enter the run folder (it is the kernel host user's
// and its group's): what runs, and how to get access; empty otherwise.
std::string run_folder_closed() {
  struct stat run{};
  // Empty unless the run folder exists and the search-permission check fails with EACCES. errno is
  // read straight after the failed access, before anything else can change it.
  if (::stat(run_folder().c_str(), &run) != 0 || ::access(run_folder().c_str(), X_OK) == 0 || errno != EACCES)
    return {};
  const std::string user = user_name(::geteuid());
  const std::string group = group_name(run.st_gid);
  const std::string access = "its run folder " + run_folder().string() + " is open only to user " +
                             user_name(run.st_uid) + " and the members of group " + group + " (for example `sudo usermod -aG " +
                             group + " " + user + "`, then log in again)";
  // If a process of the folder's owner is seen in /proc, the message says a host runs; otherwise
  // it says this user cannot tell.
  if (const int pid = kernel_host_process_of(run.st_uid); pid != 0) {
    return "a kernel host of user " + user_name(run.st_uid) + " runs (process " + std::to_string(pid) +
           "), but user " + user + " may not reach the one of " + state_directory_text() + ": " + access;
  }
  return "user " + user + " cannot see whether a kernel host runs for " + state_directory_text() + ": " + access;
}

}  // namespace

std::string kernel_host_unreachable() {
  const std::filesystem::path admin_socket = host_protocol::admin_socket_path(platform::state_directory());
  try {
    khost::AdminClient admin(platform::state_directory());
    // An empty result means the host answered ready and is reachable.
    if (admin.command("status") == "ready\n") return {};
  } catch (const std::system_error& error) {
    const int code = error.code().value();
    // Permission errors first look at the run folder, whose closed permissions are the more
    // specific cause.
    if (code == EACCES || code == EPERM)
      if (std::string closed = run_folder_closed(); !closed.empty()) return closed;
    struct stat admin{};
    struct stat io{};
    // When the run folder can be passed but both sockets exist, the host is taken to serve another
    // user. The admin socket's owner is named, and the io socket's group is the one to join.
    if ((code == EACCES || code == EPERM) && ::stat(admin_socket.c_str(), &admin) == 0 &&
        ::stat(host_protocol::io_socket_path(platform::state_directory()).c_str(), &io) == 0) {
      const std::string group = group_name(io.st_gid);
      return "a kernel host runs for " + state_directory_text() + ", but user " + user_name(::geteuid()) +
             " may not reach it: it serves user " + user_name(admin.st_uid) + " and the members of group " + group +
             " (for example `sudo usermod -aG " + group + " " + user_name(::geteuid()) +
             "`, then log in again), and only its own user and root may run its boards (zyn kernel, zyn sim)";
    }
  } catch (const std::exception&) {
  }
  // Also reached when the host replied something other than ready, or failed in any way other than
  // a permission error.
  return "no kernel host is running for " + state_directory_text() + " (start one with `zyn kernel start`)";
}

namespace {

// The file a driver link of the state directory names, when that file is gone:
// the kernel host loaded its driver from a place that was moved or removed
// since. Empty when every link holds.
std::string gone_driver_file() {
  std::error_code error;
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator(user::system_directory() / "Drivers", error)) {
    std::error_code entry_error;
    // A dangling link: is_symlink sees the link itself, while exists follows it to the missing
    // target. The first such link found is returned.
    if (!entry.is_symlink(entry_error) || std::filesystem::exists(entry.path(), entry_error)) continue;
    return std::filesystem::read_symlink(entry.path(), entry_error).string();
  }
  return {};
}

}  // namespace

std::string kernel_host_elsewhere() {
  const int pid = recorded_kernel_host();
  // A vanished driver is reported even when no pid is recorded.
  if (const std::string gone = gone_driver_file(); !gone.empty()) {
    return "the kernel host" + (pid == 0 ? std::string() : " (process " + std::to_string(pid) + ")") +
           " runs the driver " + gone +
           ", which is no longer there (was the package moved while it ran?); restart it with `zyn kernel stop` and "
           "`zyn kernel start`";
  }
  if (pid == 0) return {};
  std::error_code error;
  const std::filesystem::path running =
      std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  if (error) return {};
  std::filesystem::path ours;
  try {
    // The canonical path of the program zyn itself would start. If it cannot be found, no
    // comparison is made and nothing is reported.
    ours = std::filesystem::weakly_canonical(kernel_host_program({}));
  } catch (const std::exception&) {
    return {};
  }
  if (running == ours) return {};
  return "the kernel host (process " + std::to_string(pid) + ") runs " + running.string() +
         ", not this package's " + ours.string() + " (was the package moved while it ran?); restart it with "
         "`zyn kernel stop` and `zyn kernel start`";
}

std::optional<khost::AdminDevice> hosted_board(int number) {
  try {
    khost::AdminClient admin(platform::state_directory());
    // Any failure to reach the host yields nullopt, the same as a number the host does not hold.
    for (const khost::AdminDevice& device : admin.devices())
      if (device.device_number == number) return device;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::string board_not_running(int number) {
  const std::optional<khost::AdminDevice> hosted = hosted_board(number);
  // Empty when the host does not hold the board or the board runs; other states are reported as
  // they stand.
  if (!hosted || hosted->state == "started") return {};
  const std::string restart = "`zyn kernel board restart " + std::to_string(number) + "`";
  if (hosted->state == "stopped") return "the board is stopped (" + restart + " starts it again)";
  if (hosted->state == "failed")
    return "the board failed to start" + (hosted->start_failure.empty() ? "" : ": " + hosted->start_failure) + " (" +
           restart + " tries again)";
  return "the board is " + hosted->state;
}

bool kernel_host_running() {
  try {
    khost::AdminClient admin(platform::state_directory());
    // Only the exact reply ready\n counts, and any exception means not running.
    return admin.command("status") == "ready\n";
  } catch (const std::exception&) {
    return false;
  }
}

int recorded_kernel_host() {
  std::ifstream in(pid_file());
  int pid = 0;
  // This is 0 when the file is missing or unreadable, or when its pid no longer belongs to a
  // zyn-kernel process.
  if (!(in >> pid) || !is_kernel_host(pid)) return 0;
  return pid;
}

int start_kernel_host(const KernelStartOptions& options) {
  // Checked first, so a second host is not spawned while one already answers for this state
  // directory.
  if (kernel_host_running()) {
    throw ToolError("a kernel host already runs for " + state_directory_text() + " (stop it with `zyn kernel stop`)");
  }
  const std::filesystem::path program = kernel_host_program(options.kernel_host);
  prepare_run_folder();
  std::error_code error;
  // Removed so that tail_of_log shows only this run's output; a missing file is not an error.
  std::filesystem::remove(kernel_log_file(), error);

  std::vector<std::string> arguments;
  if (!options.driver.empty()) {
    arguments.push_back("--driver");
    // Resolved against zyn's current directory now, so the host receives a full path.
    arguments.push_back(std::filesystem::absolute(options.driver).string());
  }
  for (const std::string& board : options.boards) {
    arguments.push_back("--board");
    arguments.push_back(board);
  }
  const pid_t pid = spawn_detached(program, arguments);
  // Written before readiness so the pid is on record while the host starts; each failure path
  // below removes it.
  std::ofstream(pid_file()) << pid << "\n";

  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  while (!kernel_host_running()) {
    int status = 0;
    // WNOHANG checks without blocking. A reaped child means the host exited, or exec failed,
    // before answering.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      std::filesystem::remove(pid_file(), error);
      throw ToolError("the kernel host ended before it was ready:\n" + tail_of_log());
    }
    // On timeout the child gets SIGTERM and is waited for before the pid file is removed.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, &status, 0);
      std::filesystem::remove(pid_file(), error);
      throw ToolError("the kernel host did not become ready in time:\n" + tail_of_log());
    }
    // Polls every 20 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return pid;
}

int stop_kernel_host(std::chrono::seconds timeout) {
  const int pid = recorded_kernel_host();
  // With no recorded host, one that still answers was started another way. Otherwise
  // kernel_host_unreachable explains why none can be reached.
  if (pid == 0) {
    if (kernel_host_running()) {
      throw ToolError("the kernel host of " + state_directory_text() +
                      " was not started by `zyn kernel start`; stop it where it was started");
    }
    throw ToolError(kernel_host_unreachable());
  }
  ::kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The host is not this process's child, so its end is observed by polling /proc rather than by
  // waitpid.
  while (is_kernel_host(pid)) {
    if (std::chrono::steady_clock::now() > deadline) {
      // On timeout the pid file stays, so a later stop can try again.
      throw ToolError("the kernel host (process " + std::to_string(pid) + ") did not stop within " +
                      std::to_string(timeout.count()) + " s");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::error_code error;
  // Removed only once the process is gone.
  std::filesystem::remove(pid_file(), error);
  return pid;
}

}  // namespace zyn::cli
