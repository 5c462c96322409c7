// DriverInitialize: fills the host's table of entry points. The table has 80
// pointer-width slots; the library writes the slots of the entry points it
// offers there and leaves every other slot exactly as the host left it. It
// never reads the table.
#include <array>

#include "wnt_dll/user_area_entries.h"
#include "zyn48io.h"

namespace {

// One pair of a slot and an entry point; slot indexes the host's pointer array, so it counts
// pointers, not bytes.
struct TableEntry {
  std::uint32_t slot;
  void* entry;
};

// Turns any function pointer into void*, so entry points of different signatures fit in one array.
template <class Function>
void* entry_address(Function* function) {
  return reinterpret_cast<void*>(function);
}

// 32 entries. Every slot is below 80, so writes stay inside a table of ZYN_HOST_TABLE_BYTES. Slots
// 7, 16–38, 42–51, 54–56, 62–63 and 70–78 are never written. No slot repeats; if one did, the
// later entry would overwrite the earlier.
const auto kTableEntries = std::to_array<TableEntry>({
    {ZYN_SLOT_EVENT_GET_HANDLE, entry_address(&ZynEventGetHandle)},
    {ZYN_SLOT_EVENT_GET_LAST_STATUS, entry_address(&ZynEventGetLastStatus)},
    {ZYN_SLOT_EVENT_CLEAR_FLAG, entry_address(&ZynEventClearFlag)},
    {ZYN_SLOT_PROPERTY_READ, entry_address(&ZynPropertyRead)},
    {ZYN_SLOT_PROPERTY_READ_FROM_REGISTRY, entry_address(&ZynPropertyReadFromRegistry)},
    {ZYN_SLOT_PROPERTY_WRITE, entry_address(&ZynPropertyWrite)},
    {ZYN_SLOT_PROPERTY_WRITE_TO_REGISTRY, entry_address(&ZynPropertyWriteToRegistry)},
    {ZYN_SLOT_DEVICE_OPEN, entry_address(&ZynDeviceOpen)},
    {ZYN_SLOT_DEVICE_CLOSE, entry_address(&ZynDeviceClose)},
    {ZYN_SLOT_DEVICE_RESET, entry_address(&ZynDeviceReset)},
    {ZYN_SLOT_DEVICE_GET_FUNC_HANDLE, entry_address(&ZynDeviceGetFuncHandle)},
    {ZYN_SLOT_DEVICE_REFRESH, entry_address(&ZynDeviceRefresh)},
    {ZYN_SLOT_DEVICE_READ_PORTS, entry_address(&ZynDeviceReadPorts)},
    {ZYN_SLOT_DEVICE_WRITE_PORTS, entry_address(&ZynDeviceWritePorts)},
    {ZYN_SLOT_DEVICE_SHOW_CONFIG_DLG_BOX, entry_address(&ZynDeviceShowConfigDlgBox)},
    {ZYN_SLOT_DI_READ_PORTS, entry_address(&ZynDiReadPorts)},
    {ZYN_SLOT_DO_WRITE_PORTS, entry_address(&ZynDoWritePorts)},
    {ZYN_SLOT_DO_READ_BACK_PORTS, entry_address(&ZynDoReadBackPorts)},
    {ZYN_SLOT_DI_SNAP_START, entry_address(&ZynDiSnapStart)},
    {ZYN_SLOT_DI_SNAP_STOP, entry_address(&ZynDiSnapStop)},
    {ZYN_SLOT_COUNTER_RESET, entry_address(&ZynCounterReset)},
    {ZYN_SLOT_COUNTER_READ, entry_address(&ZynCounterRead)},
    {ZYN_SLOT_COUNTER_START, entry_address(&ZynCounterStart)},
    {ZYN_SLOT_EVENT_COUNT_START, entry_address(&ZynEventCountStart)},
    {ZYN_SLOT_EVENT_COUNT_READ, entry_address(&ZynEventCountRead)},
    {ZYN_SLOT_FREQUENCY_MEASURE_START, entry_address(&ZynFrequencyMeasureStart)},
    {ZYN_SLOT_FREQUENCY_MEASURE_READ, entry_address(&ZynFrequencyMeasureRead)},
    {ZYN_SLOT_DEVICE_READ_USER_AREA, entry_address(&zyn::dll::ZynDeviceReadUserArea)},
    {ZYN_SLOT_DEVICE_WRITE_USER_AREA, entry_address(&zyn::dll::ZynDeviceWriteUserArea)},
    {ZYN_SLOT_PWM_IN_START, entry_address(&ZynPwmInStart)},
    {ZYN_SLOT_PWM_IN_READ, entry_address(&ZynPwmInRead)},
    {ZYN_SLOT_DIO_WRITE_DO_BIT, entry_address(&ZynDioWriteDoBit)},
});

// Keeps the byte size the host must provide equal to 80 pointer slots. Slot 79, the highest
// written, is the last one.
static_assert(ZYN_HOST_TABLE_BYTES == 80 * sizeof(void*));

}  // namespace

// table_size is in bytes: on a 64-bit build, 640 is needed and 639 gives ZYN_RESULT_INCOMPATIBLE.
// A larger table is accepted, and its bytes past slot 79 stay untouched.
extern "C" ZYN_API ZynResult DriverInitialize(uint32_t table_size, void** table) {
  // The size is tested before the pointer, so a null table with a too-small size answers
  // INCOMPATIBLE, not INVALID_ARGUMENT.
  if (table_size < ZYN_HOST_TABLE_BYTES) return ZYN_RESULT_INCOMPATIBLE;
  if (table == nullptr) return ZYN_RESULT_INVALID_ARGUMENT;
  // Plain stores only: calling again rewrites the same values.
  for (const TableEntry& entry : kTableEntries) table[entry.slot] = entry.entry;
  return ZYN_RESULT_OK;
}
