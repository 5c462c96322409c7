/*
 * Gives tests the library's entry points as named, typed function pointers taken from the host
 * table that DriverInitialize filled. The constructor casts each slot to its signature once, so a
 * test calls zyn.open or zyn.property_read like ordinary functions. The pointers are copied out of
 * the table, so later changes to the table do not reach them.
 */
#pragma once
// The library's entry points taken from the host table, for the tests.
#include "host_library.h"

namespace zyn::test {

struct LibraryCalls {
  // Each slot goes through HostLibrary::slot, which uses table.at, so a slot index past the
  // table's size throws std::out_of_range here instead of reading beyond it.
  explicit LibraryCalls(const HostLibrary& host)
      : open(host.slot<ZynResult(int32_t, uint32_t, ZynHandle*)>(ZYN_SLOT_DEVICE_OPEN)),
        close(host.slot<ZynResult(ZynHandle)>(ZYN_SLOT_DEVICE_CLOSE)),
        reset(host.slot<ZynResult(ZynHandle, uint32_t)>(ZYN_SLOT_DEVICE_RESET)),
        get_func(host.slot<ZynResult(ZynHandle, uint32_t, uint32_t, ZynHandle*)>(ZYN_SLOT_DEVICE_GET_FUNC_HANDLE)),
        read_ports(host.slot<ZynResult(ZynHandle, uint32_t, uint32_t, void*)>(ZYN_SLOT_DEVICE_READ_PORTS)),
        write_ports(host.slot<ZynResult(ZynHandle, uint32_t, uint32_t, const void*)>(ZYN_SLOT_DEVICE_WRITE_PORTS)),
        read_user_area(host.slot<ZynResult(ZynHandle, uint32_t, uint32_t, void*)>(ZYN_SLOT_DEVICE_READ_USER_AREA)),
        write_user_area(
            host.slot<ZynResult(ZynHandle, uint32_t, uint32_t, const void*)>(ZYN_SLOT_DEVICE_WRITE_USER_AREA)),
        property_read(host.slot<ZynResult(ZynHandle, uint32_t, uint32_t, void*, uint32_t*, uint32_t*)>(
            ZYN_SLOT_PROPERTY_READ)),
        property_read_stored(host.slot<ZynResult(ZynHandle, uint32_t, uint32_t, void*, uint32_t*)>(
            ZYN_SLOT_PROPERTY_READ_FROM_REGISTRY)),
        property_write(host.slot<ZynResult(ZynHandle, uint32_t, uint32_t, const void*, uint32_t)>(
            ZYN_SLOT_PROPERTY_WRITE)),
        property_write_stored(host.slot<ZynResult(ZynHandle, uint32_t, uint32_t, const void*)>(
            ZYN_SLOT_PROPERTY_WRITE_TO_REGISTRY)),
        event_get_handle(host.slot<ZynResult(ZynHandle, uint32_t, ZynEventHandle*)>(ZYN_SLOT_EVENT_GET_HANDLE)) {}

  // The signatures below must match what the library places in each slot, because the cast in the
  // constructor does no checking.
  ZynResult (*open)(int32_t, uint32_t, ZynHandle*);
  ZynResult (*close)(ZynHandle);
  ZynResult (*reset)(ZynHandle, uint32_t);
  ZynResult (*get_func)(ZynHandle, uint32_t, uint32_t, ZynHandle*);
  ZynResult (*read_ports)(ZynHandle, uint32_t, uint32_t, void*);
  ZynResult (*write_ports)(ZynHandle, uint32_t, uint32_t, const void*);
  ZynResult (*read_user_area)(ZynHandle, uint32_t, uint32_t, void*);
  ZynResult (*write_user_area)(ZynHandle, uint32_t, uint32_t, const void*);
  // The tests pass one out pointer for the returned length and nullptr for the other.
  ZynResult (*property_read)(ZynHandle, uint32_t, uint32_t, void*, uint32_t*, uint32_t*);
  ZynResult (*property_read_stored)(ZynHandle, uint32_t, uint32_t, void*, uint32_t*);
  // The last argument is passed as 0 by the tests.
  ZynResult (*property_write)(ZynHandle, uint32_t, uint32_t, const void*, uint32_t);
  ZynResult (*property_write_stored)(ZynHandle, uint32_t, uint32_t, const void*);
  // Fills a ZynEventHandle for the given function handle and index.
  ZynResult (*event_get_handle)(ZynHandle, uint32_t, ZynEventHandle*);
};

}  // namespace zyn::test
