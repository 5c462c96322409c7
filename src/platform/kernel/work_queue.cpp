/*
 * Provides two work queues. DeterministicWorkQueue only stores closures until run_pending drains
 * them on the calling thread; ThreadedWorkQueue hands them to worker threads. Both take work under
 * a mutex and run it with the mutex released, so running work can queue more work.
 */
#include "platform/kernel/work_queue.h"

#include "platform/kernel/verifier.h"

namespace zyn::kf {

void DeterministicWorkQueue::queue(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  work_.push_back(std::move(work));
}

std::size_t DeterministicWorkQueue::run_pending() {
  require_passive("work item run");
  std::size_t ran = 0;
  while (true) {
    std::function<void()> next;
    {
      std::lock_guard lock(mutex_);
      // Work queued by an item that just ran is picked up here, so this returns only once the
      // deque is empty.
      if (work_.empty()) return ran;
      next = std::move(work_.front());
      work_.pop_front();
    }
    next();
    ++ran;
  }
}

std::size_t DeterministicWorkQueue::pending() const {
  std::lock_guard lock(mutex_);
  return work_.size();
}

ThreadedWorkQueue::ThreadedWorkQueue(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { worker(); });
}

ThreadedWorkQueue::~ThreadedWorkQueue() {
  {
    std::lock_guard lock(mutex_);
    // Workers finish every queued item before they exit, so the destructor waits for all pending
    // work.
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void ThreadedWorkQueue::queue(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    work_.push_back(std::move(work));
  }
  wake_.notify_one();
}

bool ThreadedWorkQueue::wait_until_idle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, timeout, [&] { return work_.empty() && running_ == 0; });
}

void ThreadedWorkQueue::worker() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return stopping_ || !work_.empty(); });
    if (work_.empty()) return;  // stopping, and everything queued has run
    std::function<void()> next = std::move(work_.front());
    work_.pop_front();
    // The item counts as running before the lock is released, so wait_until_idle cannot treat the
    // empty deque as idle while the item still runs.
    ++running_;
    lock.unlock();
    next();
    // The item's captures (a hold on its device) go before the queue counts as idle.
    next = nullptr;
    lock.lock();
    --running_;
    if (work_.empty() && running_ == 0) idle_.notify_all();
  }
}

}  // namespace zyn::kf
