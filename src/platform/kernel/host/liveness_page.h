#pragma once
// The kernel host's liveness page (liveness_word.h): one page of shared memory
// per host instance, whose robust mutex a thread of the host holds from the
// page's making until release() or the page's end. Each client process
// receives a read-only descriptor of it with the answer to its process
// greeting, so that paths of the library that touch only the board's mapped
// memory can tell that the host that gave them has gone.
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zyn::khost {

class LivenessPage {
 public:
  // Makes the page and has its holder take the mutex. Throws std::system_error.
  LivenessPage();
  // Releases the page (see release) and unmaps it.
  ~LivenessPage();
  LivenessPage(const LivenessPage&) = delete;
  LivenessPage& operator=(const LivenessPage&) = delete;

  // Lets the mutex go: every client that reads the page from now on sees the
  // host gone. Idempotent.
  void release();
  // A new read-only descriptor of the page for a client; -1 when none can be made.
  int read_only_descriptor() const;

 private:
  void hold();

  int memfd_ = -1;
  void* page_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
  std::thread holder_;
};

}  // namespace zyn::khost
