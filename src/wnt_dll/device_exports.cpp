// Entry points of the device handle.
#include <new>

#include "wnt_dll/device_object.h"
#include "wnt_dll/handle_check.h"
#include "wnt_dll/user_area_entries.h"

using namespace zyn;
using namespace zyn::dll;

namespace {

// Returns null unless the handle names an object of the device kind; every entry point below turns
// that null into ResultBadHandle.
DeviceObject* device_of(ZynHandle handle) { return object_of_kind<DeviceObject>(handle, kKindDevice); }

}  // namespace

extern "C" {

// A null output pointer is refused before anything is allocated.
ZYN_API ZynResult ZynDeviceOpen(int32_t device_number, uint32_t access_mode, ZynHandle* device) {
  if (device == nullptr) return ResultInvalidArgument;
  *device = nullptr;
  // With nothrow new, an allocation failure comes back as null and is reported as ResultNoMemory
  // instead of throwing.
  auto* object = new (std::nothrow) DeviceObject;
  if (object == nullptr) return ResultNoMemory;
  const ResultCode result = object->Open(device_number, access_mode);
  // On a failed open the half-opened object is torn down and freed, and *device stays null.
  if (result != ResultOk) {
    object->Destroy(true);
    return result;
  }
  *device = static_cast<LibraryObject*>(object);
  return ResultOk;
}

ZYN_API ZynResult ZynDeviceClose(ZynHandle handle) {
  DeviceObject* device = device_of(handle);
  if (device == nullptr) return ResultBadHandle;
  // Destroy(true) frees the object, so the handle must not be used after this call.
  device->Destroy(true);
  return ResultOk;
}

ZYN_API ZynResult ZynDeviceReset(ZynHandle handle, uint32_t reload) {
  DeviceObject* device = device_of(handle);
  if (device == nullptr) return ResultBadHandle;
  return device->Reset(reload);
}

ZYN_API ZynResult ZynDeviceGetFuncHandle(ZynHandle handle, uint32_t function_type, uint32_t index,
                                         ZynHandle* function) {
  DeviceObject* device = device_of(handle);
  if (device == nullptr) return ResultBadHandle;
  return device->GetFuncHandle(function_type, index, function);
}

ZYN_API ZynResult ZynDeviceRefresh(ZynHandle handle) {
  // Refresh only checks the handle and does nothing else.
  return device_of(handle) == nullptr ? ResultBadHandle : ResultOk;
}

ZYN_API ZynResult ZynDeviceReadPorts(ZynHandle handle, uint32_t address, uint32_t count, void* buffer) {
  DeviceObject* device = device_of(handle);
  if (device == nullptr) return ResultBadHandle;
  return device->ReadPorts(address, count, buffer);
}

ZYN_API ZynResult ZynDeviceWritePorts(ZynHandle handle, uint32_t address, uint32_t count, const void* buffer) {
  DeviceObject* device = device_of(handle);
  if (device == nullptr) return ResultBadHandle;
  return device->WritePorts(address, count, buffer);
}

}  // extern "C"

namespace zyn::dll {

// Reachable through the host table only: not exported by name.
ZynResult ZynDeviceReadUserArea(ZynHandle handle, uint32_t tag, uint32_t length, void* buffer) {
  DeviceObject* device = device_of(handle);
  if (device == nullptr) return ResultBadHandle;
  return device->ReadUserArea(tag, length, buffer);
}

// Like the read above, reachable only through the host table.
ZynResult ZynDeviceWriteUserArea(ZynHandle handle, uint32_t tag, uint32_t length, const void* data) {
  DeviceObject* device = device_of(handle);
  if (device == nullptr) return ResultBadHandle;
  return device->WriteUserArea(tag, length, data);
}

}  // namespace zyn::dll
