#pragma once
// Internal: what the platform keeps per thread — whether the thread has been
// announced to the attached libraries, and its connection to the kernel host.
// When the thread ends, the libraries hear of it first (they may still close
// objects through the connection), then the connection closes.
namespace zyn::user {

class HostConnection;

struct ThreadState {
  ThreadState() = default;
  ~ThreadState();
  ThreadState(const ThreadState&) = delete;
  ThreadState& operator=(const ThreadState&) = delete;

  bool announced = false;
  bool ending = false;
  HostConnection* connection = nullptr;
};

ThreadState& this_thread_state();

// Delivers ThreadDetach for the calling thread to the attached libraries.
void announce_thread_end();

}  // namespace zyn::user
