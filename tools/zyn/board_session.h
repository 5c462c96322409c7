#pragma once
// One board opened through the library for the length of a command: the device
// handle, its digital-I/O and counter function handles, and checks of the
// results the entry points answer.
#include <cstdint>
#include <memory>
#include <string>

#include "host_library.h"
#include "zyn48io.h"

namespace zyn::cli {

enum class Access { ReadOnly, Control };

// Throws ToolError with the result's name and value unless it is a success;
// returns true when the result was the adjusted-range warning.
bool check(ZynResult result, const std::string& what);

class BoardSession {
 public:
  // Opens board `device_number` through its library. Throws ToolError with a
  // message that says what to do (start the kernel host, another process
  // holds control, no such board).
  BoardSession(int device_number, Access access);
  ~BoardSession();
  BoardSession(const BoardSession&) = delete;
  BoardSession& operator=(const BoardSession&) = delete;

  int number() const { return number_; }
  const EntryPoints& entries() const { return library_->entries(); }
  const HostLibrary& library() const { return *library_; }
  ZynHandle device() const { return device_; }
  ZynHandle dio();
  ZynHandle counter();

  // Sends the board a request that changes nothing (a read of counter 0):
  // throws ToolError with the result when the board can no longer be reached,
  // as when the kernel host went away.
  void check_reachable();

  // Port and channel counts the board reports through its properties.
  std::uint32_t di_ports();
  std::uint32_t do_ports();
  std::uint32_t counter_channels();

 private:
  ZynHandle function(std::uint32_t kind, ZynHandle& cached, const char* what);

  int number_;
  std::shared_ptr<HostLibrary> library_;
  ZynHandle device_ = nullptr;
  ZynHandle dio_ = nullptr;
  ZynHandle counter_ = nullptr;
};

}  // namespace zyn::cli
