/* zyn48io_host.h: finding and loading the library of a TMQ-6608RX board, as a
 * data-acquisition host does it, from C.
 *
 * A board's key in the system database names its library (value "DriverName",
 * "Zyn48io.DLL"). ZynHostLoad reads that name, loads the library by it and
 * calls its DriverInitialize with the host's table; from then on the host
 * drives the board through the table's entry points (zyn48io.h):
 *
 *   int32_t boards[16];
 *   uint32_t count = 0;
 *   void* table[ZYN_HOST_TABLE_SLOTS] = {0};
 *   ZynHostLibrary* library = NULL;
 *   if (ZynHostListBoards(boards, 16, &count) == 0 && count > 0 &&
 *       ZynHostLoad(boards[0], sizeof table, table, &library) == 0) {
 *     ZynResult (*open)(int32_t, uint32_t, ZynHandle*) = table[ZYN_SLOT_DEVICE_OPEN];
 *     ...
 *     ZynHostUnload(library);
 *   }
 *
 * The library's file is found by the name without its extension, matched
 * without regard to case against lib<name>.so and <name>.so, in the folders of
 * ZYN_LIBRARY_PATH (':'-separated), then the running program's folder, then the
 * folder this loader was installed in: "Zyn48io.DLL" loads libZyn48io.so.
 *
 * The system database is the one of the state directory: $ZYN_ROOT, else
 * /var/lib/zyn for root and $XDG_STATE_HOME/zyn (or ~/.local/state/zyn) for
 * other users.
 *
 * Every function that returns a uint32_t answers 0 on success or one of the
 * ZYN_HOST_ERROR_ codes below; ZynHostLoad passes on the result code of a
 * DriverInitialize that refuses the table (a ZYN_RESULT_ code of zyn48io.h).
 */
#ifndef ZYN48IO_HOST_H
#define ZYN48IO_HOST_H

#include <stdint.h>

#include "zyn48io.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZYN_HOST_ERROR_NOT_FOUND          2u    /* no system database, no such board, or no DriverName */
#define ZYN_HOST_ERROR_INVALID_ARGUMENT   87u   /* a required address is null */
#define ZYN_HOST_ERROR_BUFFER_TOO_SMALL   122u  /* the full count or length is still reported */
#define ZYN_HOST_ERROR_MODULE_NOT_FOUND   126u  /* no library file answers the DriverName */
#define ZYN_HOST_ERROR_NO_ENTRY_POINT     127u  /* the library has no DriverInitialize */
#define ZYN_HOST_ERROR_BAD_LIBRARY        193u  /* the file found cannot be loaded */

/* A library loaded for a board; it stays loaded until ZynHostUnload. */
typedef struct ZynHostLibrary ZynHostLibrary;

/* The device numbers of the boards the system database knows, ascending.
 * *count receives how many there are; up to `capacity` of them are copied to
 * `numbers` (which may be null when capacity is 0). */
uint32_t ZynHostListBoards(int32_t* numbers, uint32_t capacity, uint32_t* count);

/* The DriverName of board `device_number`, as UTF-8 text with its terminator.
 * *length receives the bytes the text needs, terminator included; with a
 * shorter capacity nothing is copied and ZYN_HOST_ERROR_BUFFER_TOO_SMALL is
 * answered. */
uint32_t ZynHostDriverName(int32_t device_number, char* name, uint32_t capacity, uint32_t* length);

/* Loads the library named by board `device_number` and calls its
 * DriverInitialize(table_size, table). On success *library receives the loaded
 * library; on failure it receives null. */
uint32_t ZynHostLoad(int32_t device_number, uint32_t table_size, void** table, ZynHostLibrary** library);

/* Loads a library by a name as the system database gives it (UTF-8, such as
 * the library a device class names for its property pages, "Zyn48io.DLL"),
 * found as above, without calling DriverInitialize. On success *library
 * receives the loaded library; on failure it receives null. */
uint32_t ZynHostLoadNamed(const char* name, ZynHostLibrary** library);

/* An entry point the library exports by name (such as ZynTimerPulseStart, which
 * has no slot in the table); null when it has none. */
void* ZynHostProcedure(const ZynHostLibrary* library, const char* name);

/* The path of the library's file; valid until ZynHostUnload. */
const char* ZynHostLibraryFile(const ZynHostLibrary* library);

/* Unloads the library (when no other load of it is left). Every handle and entry
 * point obtained through it becomes invalid. A null library is ignored. */
void ZynHostUnload(ZynHostLibrary* library);

/* A short text for what a function of this header answered ("no library file
 * answers the name"); a ZYN_RESULT_ code reads "DriverInitialize refused the
 * host table". */
const char* ZynHostErrorText(uint32_t error);

#ifdef __cplusplus
}
#endif

#endif /* ZYN48IO_HOST_H */
