#pragma once
// Ctrl-C and termination as readable data on a descriptor, so commands that
// wait (watch, counter starts) end cleanly and close the board on the way out.
#include <chrono>

namespace zyn::cli {

class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  int descriptor() const { return fd_; }
  // Waits up to `timeout`; true when a stop arrived.
  bool wait(std::chrono::milliseconds timeout) const;
  // Waits up to `timeout` and takes the stop that arrived, so the next one can
  // be told apart; true when one was taken.
  bool take(std::chrono::milliseconds timeout) const;

 private:
  int fd_;
};

}  // namespace zyn::cli
