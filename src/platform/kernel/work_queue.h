#pragma once
// The system worker queue where work items run at passive level.
// DeterministicWorkQueue runs nothing by itself (the test bench runs the queue
// on its own thread, to quiescence); ThreadedWorkQueue has worker threads.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zyn::kf {

class WorkQueue {
 public:
  virtual ~WorkQueue() = default;
  virtual void queue(std::function<void()> work) = 0;
};

class DeterministicWorkQueue final : public WorkQueue {
 public:
  void queue(std::function<void()> work) override;
  // Runs queued work (including work queued meanwhile) until none is left, on
  // the calling thread at passive level. Returns how many items ran.
  std::size_t run_pending();
  std::size_t pending() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> work_;
};

class ThreadedWorkQueue final : public WorkQueue {
 public:
  explicit ThreadedWorkQueue(unsigned threads = 2);
  ~ThreadedWorkQueue() override;
  void queue(std::function<void()> work) override;
  // Waits until nothing is queued and no worker runs an item; false on timeout.
  // Work that runs driver code has to be over before the driver is unloaded.
  bool wait_until_idle(std::chrono::milliseconds timeout);

 private:
  void worker();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> work_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace zyn::kf
