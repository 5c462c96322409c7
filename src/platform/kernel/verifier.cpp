/*
 * Checks kernel rules and reports breaches. report_violation passes each report to the installed
 * handler, which by default prints it and aborts, while the interrupt-level checks abort directly
 * and bypass any handler. The handler lives in a function-local static behind its own mutex:
 * set_verifier_handler swaps it, and VerifierRecorder installs a collecting handler for as long as
 * it lives. Fault injection keeps one atomic countdown per FaultPoint, and services use
 * take_injected_failure to consume it.
 */
#include "platform/kernel/verifier.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace zyn::kf {

namespace {

void abort_with(const std::string& text) {
  std::fprintf(stderr, "zyn kernel verifier: %s\n", text.c_str());
  std::fflush(stderr);
  std::abort();
}

void default_handler(const VerifierReport& report) {
  abort_with(std::string(violation_name(report.violation)) + ": " + report.message);
}

std::mutex& handler_mutex() {
  static std::mutex mutex;
  return mutex;
}

VerifierHandler& installed_handler() {
  static VerifierHandler handler = default_handler;
  return handler;
}

// One counter per enumerator. This relies on IoSpaceMapping being the last one, which gives 12
// slots for indexes 0 to 11.
constexpr std::size_t kFaultPoints = static_cast<std::size_t>(FaultPoint::IoSpaceMapping) + 1;

std::array<std::atomic<unsigned>, kFaultPoints>& injected() {
  static std::array<std::atomic<unsigned>, kFaultPoints> counts{};
  return counts;
}

}  // namespace

const char* violation_name(Violation violation) {
  switch (violation) {
    case Violation::IrqlTooHigh: return "call above its interrupt level";
    case Violation::IrqlMismatch: return "unbalanced interrupt level change";
    case Violation::DoubleCompletion: return "request completed twice";
    case Violation::RequestAfterCompletion: return "request used after its completion";
    case Violation::LockNotHeld: return "lock released by a thread that does not hold it";
    case Violation::LockRecursion: return "lock acquired again by its holder";
    case Violation::PoolLeak: return "pool leaked";
    case Violation::DescriptorLeak: return "memory descriptor leaked";
    case Violation::MappingLeak: return "mapping leaked";
    case Violation::RequestLeak: return "request never completed";
    case Violation::BadFree: return "free of something not allocated";
    case Violation::DescriptorInUse: return "memory descriptor freed while mapped";
    case Violation::UnmappableMemory: return "memory descriptor over memory user space cannot reach";
    case Violation::RegisterOutsideWindow: return "register access outside every mapped window";
    case Violation::WrongContextType: return "context of the wrong type";
    case Violation::InterruptStorm: return "interrupt storm";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  return "unknown violation";
}

void report_violation(Violation violation, std::string message) {
  VerifierHandler handler;
  {
    std::lock_guard lock(handler_mutex());
    // The handler is copied under the lock and called outside it. A handler can then call
    // set_verifier_handler itself without deadlock, and a concurrent swap cannot destroy the
    // function while it runs.
    handler = installed_handler();
  }
  handler(VerifierReport{violation, std::move(message)});
}

void require_passive(std::string_view call) { require_at_most(Irql::Passive, call); }

void require_at_most(Irql level, std::string_view call) {
  const Irql current = current_irql();
  if (current <= level) return;
  // Aborts without going through the handler, so a VerifierRecorder never collects IrqlTooHigh
  // from these checks.
  abort_with(std::string(violation_name(Violation::IrqlTooHigh)) + ": " + std::string(call) + " called at " +
             irql_name(current) + " level; it needs " + irql_name(level) + " level or below");
}

VerifierHandler set_verifier_handler(VerifierHandler handler) {
  std::lock_guard lock(handler_mutex());
  // An empty handler puts the default back, so there is always something to call.
  return std::exchange(installed_handler(), handler ? std::move(handler) : VerifierHandler(default_handler));
}

VerifierRecorder::VerifierRecorder() {
  // The lambda captures this, so the recorder has to outlive its installation; the destructor
  // restores the previous handler.
  previous_ = set_verifier_handler([this](const VerifierReport& report) {
    std::lock_guard lock(mutex_);
    reports_.push_back(report);
  });
}

VerifierRecorder::~VerifierRecorder() { set_verifier_handler(std::move(previous_)); }

std::vector<VerifierReport> VerifierRecorder::reports() const {
  std::lock_guard lock(mutex_);
  return reports_;
}

std::size_t VerifierRecorder::count(Violation violation) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& report : reports_) n += report.violation == violation ? 1 : 0;
  return n;
}

void VerifierRecorder::clear() {
  std::lock_guard lock(mutex_);
  reports_.clear();
}

void inject_failures(FaultPoint point, unsigned count) {
  // Replaces any remaining count instead of adding to it; a count of 0 turns the point off.
  injected()[static_cast<std::size_t>(point)].store(count);
}

void clear_injected_failures() {
  for (auto& count : injected()) count.store(0);
}

bool take_injected_failure(FaultPoint point) {
  auto& count = injected()[static_cast<std::size_t>(point)];
  unsigned current = count.load();
  while (current != 0) {
    // When it fails, compare_exchange_weak reloads current, so a concurrent taker is seen. With a
    // count of 2, two calls return true and the third returns false.
    if (count.compare_exchange_weak(current, current - 1)) return true;
  }
  return false;
}

}  // namespace zyn::kf
