#pragma once
// The interrupt controller: where and when service routines and deferred
// routines run. The framework tells it about connected interrupts, line changes
// and queued deferred routines; it runs the routines through the helpers below.
//
// DeterministicInterruptController runs nothing by itself: the test bench calls
// service() to run the service routine while a line is asserted and then the
// deferred routines, on the calling thread. ThreadedInterruptController (the
// kernel host) takes an interrupt on the thread that raises the line, as a
// processor does: the service routine runs there at once, and so does the
// deferred routine it queued when nothing else is queued, the thread is below
// dispatch level and the device lock is free right now. A raising thread thus
// waits for nothing but the interrupt lock. A line raised by a thread that is
// at device level (it holds an interrupt lock) is serviced by the service
// thread; other deferred routines run on the deferred thread, as they come.
//
// A line nobody claims is a board fault, not a reason to stop serving: the
// threaded controller disables a line after kUnclaimedLimit unclaimed
// interrupts in a row, or when it stays asserted after kStormLimit claimed
// services, and tells its handler once. The line comes back when its
// interrupt is connected again (the device restarted).
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>

namespace zyn::kf {

class Device;
class Interrupt;

class InterruptController {
 public:
  virtual ~InterruptController() = default;

  virtual void connect(Interrupt& interrupt) = 0;
  // Returns once no routine of the interrupt runs or will run.
  virtual void disconnect(Interrupt& interrupt) = 0;
  // The interrupt's line changed; any thread. May service the interrupt on the
  // calling thread; never waits for a dispatch routine.
  virtual void line_changed(Interrupt& interrupt, bool asserted) = 0;
  // The service routine queued the deferred routine (not queued already).
  virtual void deferred_routine_queued(Interrupt& interrupt) = 0;

 protected:
  // Runs the service routine at device level under the interrupt lock; true when
  // it claimed the interrupt.
  static bool run_service_routine(Interrupt& interrupt);
  // Runs the deferred routine at dispatch level (under the device lock when
  // automatically serialised).
  static void run_deferred_routine(Interrupt& interrupt);
  // The same, only when the device lock is free right now: calls `taken` once
  // the lock is held, before the routine runs; false, having run nothing,
  // when another thread holds the device lock.
  static bool run_deferred_routine_if_free(Interrupt& interrupt, const std::function<void()>& taken);
  // Whether the interrupt's device holds its line asserted.
  static bool line_asserted(Interrupt& interrupt);
};

class DeterministicInterruptController final : public InterruptController {
 public:
  // A level line that stays asserted after this many claimed services in a row
  // is an interrupt storm (reported, and servicing stops).
  static constexpr std::size_t kStormLimit = 1000;

  void connect(Interrupt& interrupt) override;
  void disconnect(Interrupt& interrupt) override;
  void line_changed(Interrupt& interrupt, bool asserted) override;
  void deferred_routine_queued(Interrupt& interrupt) override;

  // Services every asserted line until it drops, then runs the queued deferred
  // routines; repeats until nothing is left. Returns how many service routine
  // calls claimed an interrupt.
  std::size_t service();
  bool pending() const;

 private:
  mutable std::mutex mutex_;
  std::set<Interrupt*> connected_;
  std::set<Interrupt*> asserted_;
  std::deque<Interrupt*> deferred_;
};

class ThreadedInterruptController final : public InterruptController {
 public:
  static constexpr std::size_t kUnclaimedLimit = 100;

  // Told (on the service thread) that a line was disabled, and why.
  using LineDisabledHandler = std::function<void(Interrupt&, std::string_view reason)>;

  explicit ThreadedInterruptController(LineDisabledHandler on_line_disabled = {});
  ~ThreadedInterruptController() override;

  // Whether the interrupt line of device is disabled.
  bool line_disabled(const Device& device);

  void connect(Interrupt& interrupt) override;
  void disconnect(Interrupt& interrupt) override;
  void line_changed(Interrupt& interrupt, bool asserted) override;
  void deferred_routine_queued(Interrupt& interrupt) override;

 private:
  void service_loop();
  void deferred_loop();
  // Services the line on the calling thread until it stays low, each time
  // followed by the deferred routine where it may run here; the interrupt is
  // in in_service_. Called and returns with lock held.
  void serve(std::unique_lock<std::mutex>& lock, Interrupt& interrupt);
  void run_deferred_after_service(std::unique_lock<std::mutex>& lock, Interrupt& interrupt);
  // Services the line while it is asserted; why it is to be disabled, or empty.
  static std::string_view service_while_asserted(Interrupt& interrupt, std::size_t& unclaimed);
  void disable_line(std::unique_lock<std::mutex>& lock, Interrupt& interrupt, std::string_view reason);

  const LineDisabledHandler on_line_disabled_;

  std::mutex mutex_;
  std::condition_variable service_wake_;
  std::condition_variable deferred_wake_;
  std::condition_variable idle_;
  std::set<Interrupt*> connected_;
  std::set<Interrupt*> asserted_;
  std::set<Interrupt*> disabled_;
  std::map<Interrupt*, std::size_t> unclaimed_;  // unclaimed interrupts in a row, per line
  std::deque<Interrupt*> deferred_;
  // Interrupts whose line some thread (a raising thread or the service
  // thread) is servicing, and those raised again meanwhile: that thread
  // services them once more, so no raise is lost and no two threads run one
  // interrupt's service routine.
  std::set<Interrupt*> in_service_;
  std::set<Interrupt*> raised_again_;
  Interrupt* deferring_ = nullptr;
  bool stopping_ = false;
  std::thread service_thread_;
  std::thread deferred_thread_;
};

}  // namespace zyn::kf
