#pragma once
// System threads and delays.
#include <chrono>
#include <functional>

#include "platform/nt_status.h"

namespace zyn::kf {

// Starts routine on a new system thread at passive level (passive level only).
// The thread counts against the device the caller acts for, which stays in
// existence until the thread ends. kInsufficientResources when no thread can
// be started.
nt::Status create_system_thread(std::function<void()> routine);

// Gives up the processor for at least the given time (passive level only).
void delay_execution(std::chrono::microseconds duration);
// Busy-waits for the given time without giving up the processor (any level).
void stall_execution(std::chrono::microseconds duration);

}  // namespace zyn::kf
