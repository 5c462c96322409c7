// Entry points that take a handle of any kind: events and properties. Each
// hands the call to the object, which answers for its kind.
#include "wnt_dll/device_object.h"
#include "wnt_dll/dio_function.h"
#include "wnt_dll/handle_check.h"
#include "wnt_dll/property.h"

using namespace zyn;
using namespace zyn::dll;

extern "C" {

ZYN_API ZynResult ZynEventGetHandle(ZynHandle handle, uint32_t event_id, ZynEventHandle* event) {
  // Each entry point answers ResultBadHandle when any_object gives null, before touching the
  // object; otherwise the object's own result is returned unchanged.
  LibraryObject* object = any_object(handle);
  if (object == nullptr) return ResultBadHandle;
  return object->EventGetHandle(event_id, event);
}

ZYN_API ZynResult ZynEventGetLastStatus(ZynHandle handle, uint32_t event_id, uint32_t* status, uint32_t* extra) {
  LibraryObject* object = any_object(handle);
  if (object == nullptr) return ResultBadHandle;
  return object->EventGetLastStatus(event_id, status, extra);
}

ZYN_API ZynResult ZynEventClearFlag(ZynHandle handle, uint32_t event_id, uint32_t reserved1, uint32_t reserved2) {
  LibraryObject* object = any_object(handle);
  if (object == nullptr) return ResultBadHandle;
  return object->EventClearFlag(event_id, reserved1, reserved2);
}

ZYN_API ZynResult ZynEventGetCounts(ZynHandle handle, uint32_t event_id, uint64_t* occurrences, uint64_t* signals) {
  LibraryObject* object = any_object(handle);
  if (object == nullptr) return ResultBadHandle;
  // Only device and DIO objects have EventCounts, so the Kind test chooses the static type to cast
  // to; a counter or any other kind gets ResultEventNotSupported without a virtual call.
  switch (object->Kind()) {
    case kKindDevice: return static_cast<DeviceObject*>(object)->EventCounts(event_id, occurrences, signals);
    case kKindDio: return static_cast<DioFunction*>(object)->EventCounts(event_id, occurrences, signals);
    default: return ResultEventNotSupported;
  }
}

ZYN_API ZynResult ZynPropertyRead(ZynHandle handle, uint32_t property_id, uint32_t buffer_length, void* buffer,
                                  uint32_t* data_length, uint32_t* attribute) {
  LibraryObject* object = any_object(handle);
  if (object == nullptr) return ResultBadHandle;
  // Property overwrites the length with the value's full length, so a local copy holds the
  // capacity. data_length receives it only on ResultOk or ResultBufferTooSmall, where the read
  // length rule set it. For example, a 4-byte buffer for an 8-byte value gives
  // ResultBufferTooSmall with *data_length = 8.
  std::uint32_t length = buffer_length;
  const ResultCode result = object->Property(property_id, &length, buffer, attribute, kModeRead);
  if (data_length != nullptr && (result == ResultOk || result == ResultBufferTooSmall)) *data_length = length;
  return result;
}

ZYN_API ZynResult ZynPropertyReadFromRegistry(ZynHandle handle, uint32_t property_id, uint32_t buffer_length,
                                              void* buffer, uint32_t* data_length) {
  LibraryObject* object = any_object(handle);
  if (object == nullptr) return ResultBadHandle;
  std::uint32_t length = buffer_length;
  // Mode 3 (read plus stored) reads the stored copy; with no attribute pointer, serve_property
  // stores no attribute.
  const ResultCode result = object->Property(property_id, &length, buffer, nullptr, kModeRead | kModeStored);
  if (data_length != nullptr && (result == ResultOk || result == ResultBufferTooSmall)) *data_length = length;
  return result;
}

ZYN_API ZynResult ZynPropertyWrite(ZynHandle handle, uint32_t property_id, uint32_t data_length, const void* buffer,
                                   uint32_t notify) {
  LibraryObject* object = any_object(handle);
  if (object == nullptr) return ResultBadHandle;
  // notify times kModeNotify turns 0 into mode 0, a plain board write, and 1 into mode 4, a board
  // write followed by the property-changed signal.
  std::uint32_t length = data_length;
  // Property takes one buffer for reads and writes; a write only reads it.
  return object->Property(property_id, &length, const_cast<void*>(buffer), nullptr, notify * kModeNotify);
}

ZYN_API ZynResult ZynPropertyWriteToRegistry(ZynHandle handle, uint32_t property_id, uint32_t data_length,
                                             const void* buffer) {
  LibraryObject* object = any_object(handle);
  if (object == nullptr) return ResultBadHandle;
  std::uint32_t length = data_length;
  // Mode 2 writes the stored copy only, and no notification follows.
  return object->Property(property_id, &length, const_cast<void*>(buffer), nullptr, kModeStored);
}

}  // extern "C"
