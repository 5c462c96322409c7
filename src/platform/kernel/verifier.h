#pragma once
// The driver verifier: the rules a kernel enforces, checked on every call.
//
// Calls that need passive level (registry, user mappings, waits, thread
// creation, paged pool) made above it end the process with a clear message.
// Every other rule violation is reported to the installed handler; the default
// handler prints the report and aborts. Tests that provoke a violation install a
// VerifierRecorder, which collects reports instead, and the faulty call then has
// no effect (a second completion is ignored, a stray release does nothing).
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/irql.h"

namespace zyn::kf {

enum class Violation {
  IrqlTooHigh,              // a call made above the level it allows
  IrqlMismatch,             // lowering to a level above the current one, or unbalanced raise/lower
  DoubleCompletion,         // a request completed twice
  RequestAfterCompletion,   // a request touched after its completion
  LockNotHeld,              // a lock released by a thread that does not hold it
  LockRecursion,            // a spin lock acquired again by the thread that holds it
  PoolLeak,                 // pool still allocated when its device or driver went away
  DescriptorLeak,           // memory descriptors still allocated at that time
  MappingLeak,              // user mappings or I/O-space mappings still present at that time
  RequestLeak,              // requests neither completed nor withdrawn at device removal
  BadFree,                  // freeing memory, a descriptor or a mapping that is not allocated
  DescriptorInUse,          // freeing a descriptor while a user mapping made from it exists
  UnmappableMemory,         // a descriptor over memory that cannot reach user space
  RegisterOutsideWindow,    // a register access outside every mapped window
  WrongContextType,         // a context requested with a type the object does not carry
  InterruptStorm,           // a level line that stays asserted although no routine claims it
};

const char* violation_name(Violation violation);

struct VerifierReport {
  Violation violation;
  std::string message;
};

using VerifierHandler = std::function<void(const VerifierReport&)>;

// Reports a violation to the installed handler.
void report_violation(Violation violation, std::string message);

// Ends the process with a clear message unless the calling thread is at passive
// level. call names the service for the message.
void require_passive(std::string_view call);
// Ends the process unless the calling thread is at most at level.
void require_at_most(Irql level, std::string_view call);

// Collects reports while it lives (one recorder at a time); restores the
// previous handler at destruction.
class VerifierRecorder {
 public:
  VerifierRecorder();
  ~VerifierRecorder();
  VerifierRecorder(const VerifierRecorder&) = delete;
  VerifierRecorder& operator=(const VerifierRecorder&) = delete;

  std::vector<VerifierReport> reports() const;
  std::size_t count(Violation violation) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<VerifierReport> reports_;
  VerifierHandler previous_;
};

// Installs a handler for every report and returns the previous one.
VerifierHandler set_verifier_handler(VerifierHandler handler);

// Services whose failure a test can provoke: the next `count` calls of the
// service fail as the system would fail them (no resources).
enum class FaultPoint {
  DriverCreate,
  DeviceCreate,
  QueueCreate,
  InterruptCreate,
  DeviceInterfaceCreate,
  SpinLockCreate,
  WorkItemCreate,
  SystemThreadCreate,
  PoolAllocate,
  DescriptorAllocate,
  UserMapping,
  IoSpaceMapping,
};

void inject_failures(FaultPoint point, unsigned count);
void clear_injected_failures();
// True (and one failure consumed) when the next call of point is to fail.
bool take_injected_failure(FaultPoint point);

}  // namespace zyn::kf
