/* Zyn48io: the library a data-acquisition host loads to drive TMQ-6608RX boards.
 *
 * The host finds the library through the board's registry key (value "DriverName"),
 * loads it, calls DriverInitialize to receive the table of entry points and then
 * drives every board through handles:
 *
 *   ZynHandle device = NULL;
 *   if (ZynDeviceOpen(0, 1, &device) == ZYN_RESULT_OK) {
 *     ZynHandle dio = NULL;
 *     ZynDeviceGetFuncHandle(device, ZYN_KIND_DIO, 0, &dio);
 *     ...
 *     ZynDeviceClose(device);
 *   }
 *
 * Every entry point returns a ZynResult. An entry point that takes a handle tests
 * it first and answers ZYN_RESULT_BAD_HANDLE for a null handle or one of the wrong
 * kind, touching nothing else. Function handles belong to their device and become
 * invalid when the device is closed.
 */
#ifndef ZYN48IO_H
#define ZYN48IO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ZYN48IO_BUILDING)
#define ZYN_API __attribute__((visibility("default")))
#else
#define ZYN_API
#endif

typedef uint32_t ZynResult;
/* The address of a library object: a device or one of its function objects. */
typedef void* ZynHandle;
/* An event: its pollable file descriptor, widened to pointer width. It is readable
 * while the event is signalled; reading 8 bytes from it consumes the signal (the
 * event resets itself then). 0 means no event. The library closes it when the
 * device is closed. */
typedef intptr_t ZynEventHandle;

/* Result codes. */
#define ZYN_RESULT_OK                      0x00000000u
#define ZYN_RESULT_WARN_ADJUSTED           0xA0000001u
#define ZYN_RESULT_BAD_HANDLE              0xE0000000u
#define ZYN_RESULT_OUT_OF_RANGE            0xE0000001u
#define ZYN_RESULT_NO_MEMORY               0xE0000004u
#define ZYN_RESULT_INVALID_ARGUMENT        0xE0000005u
#define ZYN_RESULT_BUFFER_TOO_SMALL        0xE0000006u
#define ZYN_RESULT_DATA_TOO_LONG           0xE0000007u
#define ZYN_RESULT_FUNCTION_NOT_SUPPORTED  0xE0000008u
#define ZYN_RESULT_EVENT_NOT_SUPPORTED     0xE0000009u
#define ZYN_RESULT_PROPERTY_NOT_SUPPORTED  0xE000000Au
#define ZYN_RESULT_PROPERTY_READ_ONLY      0xE000000Bu
#define ZYN_RESULT_ADDRESS_NOT_MAPPED      0xE000000Du
#define ZYN_RESULT_VALUE_NOT_ALLOWED       0xE000000Eu
#define ZYN_RESULT_NO_CONTROL_ACCESS       0xE000000Fu
#define ZYN_RESULT_CONTROL_ACCESS_TAKEN    0xE0000010u
#define ZYN_RESULT_INCOMPATIBLE            0xE0000012u
#define ZYN_RESULT_DEVICE_NOT_FOUND        0xE0000015u
#define ZYN_RESULT_WRONG_BOARD             0xE0000016u
#define ZYN_RESULT_CONFIG_NOT_FOUND        0xE0000017u
#define ZYN_RESULT_CHANNEL_BUSY            0xE0000019u
#define ZYN_RESULT_BOARD_COMMAND_FAILED    0xE000001Cu
#define ZYN_RESULT_BOARD_REPLY_MISMATCH    0xE000001Du
#define ZYN_RESULT_SYSTEM_ERROR            0xE000FFFFu

/* Handle kinds, also the function types of ZynDeviceGetFuncHandle. */
#define ZYN_KIND_DEVICE   2u
#define ZYN_KIND_DIO      5u
#define ZYN_KIND_COUNTER  6u

/* Access modes of ZynDeviceOpen: reading only, or with control of the board. */
#define ZYN_OPEN_READ_ONLY  0u
#define ZYN_OPEN_CONTROL    1u

/* Event identifiers: the property-changed event of a device. */
#define ZYN_EVENT_PROPERTY_CHANGED  2u

/* Device property identifiers. */
#define ZYN_PROP_DEVICE_NUMBER    0u   /* int32 */
#define ZYN_PROP_DEVICE_KIND      1u   /* int32, 2 */
#define ZYN_PROP_DESCRIPTION      2u   /* UTF-16 text; writable (stored copy) */
#define ZYN_PROP_PRODUCT_ID       8u   /* uint32 */
#define ZYN_PROP_BOARD_ID         9u   /* uint32, the board-identifier switch */
#define ZYN_PROP_BOARD_VERSION    10u  /* UTF-16 text */
#define ZYN_PROP_DRIVER_VERSION   11u  /* UTF-16 text */
#define ZYN_PROP_LIBRARY_VERSION  12u  /* UTF-16 text */
#define ZYN_PROP_LOCATION         13u  /* UTF-16 text */
#define ZYN_PROP_BASE_ADDRESSES   14u  /* uint64 per register window */
#define ZYN_PROP_INTERRUPT        15u  /* uint32 */
#define ZYN_PROP_DEVICE_EVENTS    18u  /* int32 list */
#define ZYN_PROP_INIT_ON_LOAD     20u  /* uint32, stored value */

/* Size of the host's function table: 80 entry-point slots of pointer width. */
#define ZYN_HOST_TABLE_SLOTS  80u
#define ZYN_HOST_TABLE_BYTES  (ZYN_HOST_TABLE_SLOTS * sizeof(void*))

/* Slot of each entry point in the host's function table. */
#define ZYN_SLOT_EVENT_GET_HANDLE            0u
#define ZYN_SLOT_EVENT_GET_LAST_STATUS       1u
#define ZYN_SLOT_EVENT_CLEAR_FLAG            2u
#define ZYN_SLOT_PROPERTY_READ               3u
#define ZYN_SLOT_PROPERTY_READ_FROM_REGISTRY 4u
#define ZYN_SLOT_PROPERTY_WRITE              5u
#define ZYN_SLOT_PROPERTY_WRITE_TO_REGISTRY  6u
#define ZYN_SLOT_DEVICE_OPEN                 8u
#define ZYN_SLOT_DEVICE_CLOSE                9u
#define ZYN_SLOT_DEVICE_RESET                10u
#define ZYN_SLOT_DEVICE_GET_FUNC_HANDLE      11u
#define ZYN_SLOT_DEVICE_REFRESH              12u
#define ZYN_SLOT_DEVICE_READ_PORTS           13u
#define ZYN_SLOT_DEVICE_WRITE_PORTS          14u
#define ZYN_SLOT_DEVICE_READ_USER_AREA       66u
#define ZYN_SLOT_DEVICE_WRITE_USER_AREA      67u

/* Library entry and table. */
ZYN_API ZynResult DriverInitialize(uint32_t table_size, void** table);

/* Events and properties: any handle kind; the object answers for its kind. */
ZYN_API ZynResult ZynEventGetHandle(ZynHandle handle, uint32_t event_id, ZynEventHandle* event);
ZYN_API ZynResult ZynEventGetLastStatus(ZynHandle handle, uint32_t event_id, uint32_t* status, uint32_t* extra);
ZYN_API ZynResult ZynEventClearFlag(ZynHandle handle, uint32_t event_id, uint32_t reserved1, uint32_t reserved2);
ZYN_API ZynResult ZynPropertyRead(ZynHandle handle, uint32_t property_id, uint32_t buffer_length, void* buffer,
                                  uint32_t* data_length, uint32_t* attribute);
ZYN_API ZynResult ZynPropertyReadFromRegistry(ZynHandle handle, uint32_t property_id, uint32_t buffer_length,
                                              void* buffer, uint32_t* data_length);
ZYN_API ZynResult ZynPropertyWrite(ZynHandle handle, uint32_t property_id, uint32_t data_length, const void* buffer,
                                   uint32_t notify);
ZYN_API ZynResult ZynPropertyWriteToRegistry(ZynHandle handle, uint32_t property_id, uint32_t data_length,
                                             const void* buffer);

/* Devices. */
ZYN_API ZynResult ZynDeviceOpen(int32_t device_number, uint32_t access_mode, ZynHandle* device);
ZYN_API ZynResult ZynDeviceClose(ZynHandle device);
ZYN_API ZynResult ZynDeviceReset(ZynHandle device, uint32_t reload);
ZYN_API ZynResult ZynDeviceGetFuncHandle(ZynHandle device, uint32_t function_type, uint32_t index,
                                         ZynHandle* function);
ZYN_API ZynResult ZynDeviceRefresh(ZynHandle device);
ZYN_API ZynResult ZynDeviceReadPorts(ZynHandle device, uint32_t address, uint32_t count, void* buffer);
ZYN_API ZynResult ZynDeviceWritePorts(ZynHandle device, uint32_t address, uint32_t count, const void* buffer);

/* The board's tagged user area: reachable through the host table only. */
typedef ZynResult (*ZynDeviceReadUserAreaFn)(ZynHandle device, uint32_t tag, uint32_t length, void* buffer);
typedef ZynResult (*ZynDeviceWriteUserAreaFn)(ZynHandle device, uint32_t tag, uint32_t length, const void* data);

#ifdef __cplusplus
}
#endif

#endif /* ZYN48IO_H */
