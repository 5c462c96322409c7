/*
 * Starts a kernel host child process for the library tests and loads the driver library the way a
 * host would. test_state_directory makes one temporary directory per test process on first use and
 * exports it as ZYN_ROOT, so this process and the spawned host share the same state.
 * KernelHostProcess spawns the host with one --board pair per board and blocks until the registry
 * holds a MapEntry value for every board, the host exits, or the deadline passes.
 * load_host_library then reads a device key's DriverName, loads that library and lets
 * DriverInitialize fill the HostLibrary table.
 */
#include "kernel_host_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "platform/user/registry.h"

extern char** environ;

namespace zyn::test {
namespace {

// The deadline for the start-up poll; the host exiting ends the wait sooner.
constexpr auto kStartTimeout = std::chrono::seconds(120);

// Value names are single characters counted up from '0', so two boards means checking the values
// "0" and "1"; any missing value means the host has not finished publishing.
bool map_entry_published(std::size_t boards) {
  user::RegistryKey key;
  if (user::RegistryKey::open(u"SYSTEM\\CurrentControlSet\\Services\\KORVEX\\MapEntry", key) != 0) return false;
  for (std::size_t n = 0; n < boards; ++n) {
    user::ValueInfo info;
    const std::u16string name(1, static_cast<char16_t>(u'0' + n));
    if (key.query_value(name, {}, info) == win::kFileNotFound) return false;
  }
  return true;
}

}  // namespace

const std::filesystem::path& test_state_directory() {
  // The lambda runs once per process, so every caller gets the same directory; if it throws, the
  // next call tries again.
  static const std::filesystem::path directory = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "zyn-library-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern holds the created path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    ::setenv("ZYN_ROOT", pattern.c_str(), 1);
    ::setenv("ZYN_LIBRARY_PATH", ZYN_LIBRARY_FOLDER, 1);
    return std::filesystem::path(pattern);
  }();
  return directory;
}

KernelHostProcess::KernelHostProcess(const std::vector<std::string>& boards) {
  // Called first so ZYN_ROOT and ZYN_LIBRARY_PATH are already in environ when it is passed to
  // posix_spawn.
  test_state_directory();
  std::vector<std::string> arguments{ZYN_KERNEL_COMMAND, "--driver", ZYN_DRIVER_MODULE};
  for (const std::string& board : boards) {
    arguments.emplace_back("--board");
    arguments.push_back(board);
  }
  std::vector<char*> argv;
  // argv points into the strings of arguments, which stays unchanged until posix_spawn has used
  // it.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot start the kernel host");
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (!map_entry_published(boards.size())) {
    int status = 0;
    // The exit check comes before the deadline check, so a host that died is reported as ended
    // rather than as timed out; pid_ is cleared because waitpid has already reaped it.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("the kernel host ended while starting");
    }
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the kernel host did not start");
    // The host publishes the value from its own process; poll its appearance.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

KernelHostProcess::~KernelHostProcess() { stop(); }

void KernelHostProcess::stop() {
  // A negative pid_ means already stopped or reaped, which makes repeated calls and the
  // destructor's call harmless.
  if (pid_ < 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::u16string registry_text(std::u16string_view key_path, std::u16string_view name) {
  user::RegistryKey key;
  // A missing key or value yields an empty string rather than an exception.
  if (user::RegistryKey::open(key_path, key) != 0) return {};
  std::vector<std::byte> data(1024);
  user::ValueInfo info;
  if (key.query_value(name, data, info) != 0) return {};
  // info.length counts bytes, so 10 bytes become 5 UTF-16 units; the text is then cut at the first
  // NUL, turning "abc" plus two NULs into "abc".
  std::u16string text(info.length / 2, u'\0');
  std::memcpy(text.data(), data.data(), text.size() * 2);
  return text.substr(0, text.find(u'\0'));
}

HostLibrary load_host_library(std::int32_t device_number) {
  char key[96];
  // Device 0 gives a key ending in Device000; the path is ASCII, so widening it char by char below
  // gives the same UTF-16 path.
  std::snprintf(key, sizeof key, "SYSTEM\\CurrentControlSet\\Services\\KORVEX\\Device%03d", device_number);
  const std::string narrow(key);
  const std::u16string driver_name = registry_text(std::u16string(narrow.begin(), narrow.end()), u"DriverName");
  HostLibrary host;
  if (user::LoadedLibrary::load(driver_name, host.library) != 0) throw std::runtime_error("cannot load the library");
  // The library fails to load as a host if the export is missing or does not return ZYN_RESULT_OK;
  // either throws.
  auto* initialize = host.exported<ZynResult(uint32_t, void**)>("DriverInitialize");
  if (initialize == nullptr ||
      initialize(static_cast<uint32_t>(ZYN_HOST_TABLE_BYTES), host.table.data()) != ZYN_RESULT_OK)
    throw std::runtime_error("DriverInitialize failed");
  return host;
}

}  // namespace zyn::test
