#pragma once
// A kernel host process with simulated boards on a fresh state directory, and
// the library loaded from it as a host loads it: by the board key's
// "DriverName" value, then DriverInitialize.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/user/library_loader.h"
#include "zyn48io.h"

namespace zyn::test {

// The state directory of this test process: made fresh and named in ZYN_ROOT
// before anything in the process opens the system database.
const std::filesystem::path& test_state_directory();

class KernelHostProcess {
 public:
  // Starts zyn-kernel with the given board specifications and waits until
  // every board published its MapEntry value.
  explicit KernelHostProcess(const std::vector<std::string>& boards = {"switch=3,bus=2,slot=5"});
  ~KernelHostProcess();
  KernelHostProcess(const KernelHostProcess&) = delete;
  KernelHostProcess& operator=(const KernelHostProcess&) = delete;

  // Stops the host (SIGTERM) and waits for it.
  void stop();

 private:
  pid_t pid_ = -1;
};

// The library with its table, loaded by the "DriverName" of device 0.
struct HostLibrary {
  std::unique_ptr<user::LoadedLibrary> library;
  std::vector<void*> table = std::vector<void*>(ZYN_HOST_TABLE_SLOTS, nullptr);

  template <class Function>
  Function* slot(std::uint32_t index) const {
    return reinterpret_cast<Function*>(table.at(index));
  }
  template <class Function>
  Function* exported(const char* name) const {
    return reinterpret_cast<Function*>(library->procedure(name));
  }
};

// Reads "DriverName" of the board's key, loads the library by it and fills the table.
HostLibrary load_host_library(std::int32_t device_number = 0);

// A value of a key of the system database, as text.
std::u16string registry_text(std::u16string_view key_path, std::u16string_view name);

}  // namespace zyn::test
