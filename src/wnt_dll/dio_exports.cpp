// Entry points of the digital-I/O function: each takes a handle of kind 5.
#include "wnt_dll/dio_function.h"
#include "wnt_dll/handle_check.h"

using namespace zyn;
using namespace zyn::dll;

namespace {

// Gives null when object_of_kind does not accept the handle as kind kKindDio. Each entry point
// then answers ResultBadHandle without touching the function.
DioFunction* dio_of(ZynHandle handle) { return object_of_kind<DioFunction>(handle, kKindDio); }

}  // namespace

extern "C" {

// This goes to the inline DiReadPorts: a range inside the DI ports is read straight from the
// registers, and any other range is refused or adjusted.
ZYN_API ZynResult ZynDiReadPorts(ZynHandle handle, uint32_t start_port, uint32_t port_count, uint8_t* buffer) {
  DioFunction* dio = dio_of(handle);
  if (dio == nullptr) return ResultBadHandle;
  return dio->DiReadPorts(start_port, port_count, buffer);
}

// Control access, the range and a live host are all checked inside DoWritePorts, in that order; an
// out-of-range write changes nothing.
ZYN_API ZynResult ZynDoWritePorts(ZynHandle handle, uint32_t start_port, uint32_t port_count, const uint8_t* buffer) {
  DioFunction* dio = dio_of(handle);
  if (dio == nullptr) return ResultBadHandle;
  return dio->DoWritePorts(start_port, port_count, buffer);
}

ZYN_API ZynResult ZynDoReadBackPorts(ZynHandle handle, uint32_t start_port, uint32_t port_count, uint8_t* buffer) {
  DioFunction* dio = dio_of(handle);
  if (dio == nullptr) return ResultBadHandle;
  return dio->DoReadBackPorts(start_port, port_count, buffer);
}

ZYN_API ZynResult ZynDioWriteDoBit(ZynHandle handle, uint32_t port, uint32_t bit, uint32_t value) {
  DioFunction* dio = dio_of(handle);
  if (dio == nullptr) return ResultBadHandle;
  return dio->DioWriteDoBit(port, bit, value);
}

// On success *snapshot points at the event's record in the shared block; on any refusal it is set
// to null when given.
ZYN_API ZynResult ZynDiSnapStart(ZynHandle handle, uint32_t event_id, uint32_t start_port, uint32_t port_count,
                                 const uint8_t** snapshot) {
  DioFunction* dio = dio_of(handle);
  if (dio == nullptr) return ResultBadHandle;
  return dio->DiSnapStart(event_id, start_port, port_count, snapshot);
}

ZYN_API ZynResult ZynDiSnapStop(ZynHandle handle, uint32_t event_id) {
  DioFunction* dio = dio_of(handle);
  if (dio == nullptr) return ResultBadHandle;
  return dio->DiSnapStop(event_id);
}

// byte_count must be 1 to kSnapDataBytes; the copy retries for up to one second while the driver
// rewrites the record.
ZYN_API ZynResult ZynDiSnapRead(ZynHandle handle, uint32_t event_id, uint32_t byte_count, uint8_t* buffer) {
  DioFunction* dio = dio_of(handle);
  if (dio == nullptr) return ResultBadHandle;
  return dio->DiSnapRead(event_id, byte_count, buffer);
}

}  // extern "C"
