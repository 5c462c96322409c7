#pragma once
// The library loaded as a host loads it, through the host loader: by the board
// key's "DriverName" value, then DriverInitialize; and a test fixture that gives each test a kernel host
// of its own with one simulated board (switch 3, bus 2, slot 5).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kernel_host_process.h"
#include "zyn48io.h"
#include "zyn48io_host.h"

namespace zyn::test {

// The address of the one board every library test starts.
inline constexpr const char* kBoardAddress = "2:5";

// The library with its table.
struct HostLibrary {
  std::unique_ptr<ZynHostLibrary, decltype(&ZynHostUnload)> library{nullptr, &ZynHostUnload};
  std::vector<void*> table = std::vector<void*>(ZYN_HOST_TABLE_SLOTS, nullptr);

  void* procedure(const char* name) const { return ZynHostProcedure(library.get(), name); }

  template <class Function>
  Function* slot(std::uint32_t index) const {
    return reinterpret_cast<Function*>(table.at(index));
  }
  template <class Function>
  Function* exported(const char* name) const {
    return reinterpret_cast<Function*>(procedure(name));
  }
};

// Loads the library by the "DriverName" of the board's key and fills the table.
// The library of this build is found without help: it sits beside the loader.
HostLibrary load_host_library(std::int32_t device_number = 0);

// A value of a key of the system database, as text.
std::u16string registry_text(std::u16string_view key_path, std::u16string_view name);

// Starts the kernel host with one board and loads the library as a host does.
class KernelHostTest : public ::testing::Test {
 protected:
  e2e::KernelHostProcess kernel_host{{.boards = {"switch=3,bus=2,slot=5"}, .driver = {}, .arguments = {}}};
  HostLibrary host = load_host_library();
};

}  // namespace zyn::test
