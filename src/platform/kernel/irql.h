#pragma once
// Interrupt levels. Every thread runs at one of three levels: passive (threads,
// work items, PnP callbacks), dispatch (spin locks, the device lock, deferred
// routines) and device (the interrupt lock, service routines). Raising and
// lowering are strictly nested per thread; the verifier checks them.
#include <cstdint>

namespace zyn::kf {

enum class Irql : std::uint8_t {
  Passive = 0,
  Dispatch = 2,
  Device = 5,
};

const char* irql_name(Irql level);

// The calling thread's current level.
Irql current_irql();

// Raises the calling thread to level (not below the current one) and returns the
// level to go back to.
Irql raise_irql(Irql level);
// Goes back to a level returned by raise_irql (not above the current one).
void lower_irql(Irql previous);

// Raises for the lifetime of the guard.
class IrqlRaise {
 public:
  explicit IrqlRaise(Irql level) : previous_(raise_irql(level)) {}
  ~IrqlRaise() { lower_irql(previous_); }
  IrqlRaise(const IrqlRaise&) = delete;
  IrqlRaise& operator=(const IrqlRaise&) = delete;

 private:
  Irql previous_;
};

}  // namespace zyn::kf
