/*
 * Keeps each thread's interrupt level, acting process and acting owner in one thread-local
 * context. Raising and lowering must nest: raising below the current level, or lowering above it,
 * is reported as an IrqlMismatch and leaves the level as it was.
 */
#include "platform/kernel/irql.h"

#include <string>

#include "platform/kernel/thread_context.h"
#include "platform/kernel/verifier.h"

namespace zyn::kf {

ThreadContext& this_thread_context() {
  thread_local ThreadContext context;
  return context;
}

// The previous process and owner are saved in the initialisers before being overwritten, so the
// destructor restores them and nested guards unwind in reverse order.
ActingFor::ActingFor(Process* process, ResourceOwner* owner)
    : process_(this_thread_context().process), owner_(this_thread_context().owner) {
  this_thread_context().process = process;
  this_thread_context().owner = owner;
}

ActingFor::~ActingFor() {
  this_thread_context().process = process_;
  this_thread_context().owner = owner_;
}

const char* irql_name(Irql level) {
  switch (level) {
    case Irql::Passive: return "passive";
    case Irql::Dispatch: return "dispatch";
    case Irql::Device: return "device";
  }
  return "unknown";
}

Irql current_irql() { return this_thread_context().irql; }

Irql raise_irql(Irql level) {
  Irql& current = this_thread_context().irql;
  const Irql previous = current;
  // Example: at dispatch, raise_irql(Passive) reports and returns Dispatch, so the paired
  // lower_irql(Dispatch) changes nothing.
  if (level < previous) {
    report_violation(Violation::IrqlMismatch, std::string("raise to ") + irql_name(level) +
                                                  " level from the higher " + irql_name(previous) + " level");
    return previous;
  }
  current = level;
  return previous;
}

void lower_irql(Irql previous) {
  Irql& current = this_thread_context().irql;
  if (previous > current) {
    report_violation(Violation::IrqlMismatch, std::string("lower to ") + irql_name(previous) +
                                                  " level from the lower " + irql_name(current) + " level");
    return;
  }
  current = previous;
}

}  // namespace zyn::kf
