// DriverInitialize and the exports, as a host sees them after loading the
// library by the board's "DriverName".
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "host_library.h"

namespace zyn::test {
namespace {

// Fill pattern for slots that DriverInitialize must leave alone.
constexpr std::uintptr_t kUntouched = 0x5A5A5A5A;

using HostTable = KernelHostTest;

// A table one byte short of the full size is refused with INCOMPATIBLE, and every slot keeps the
// fill pattern.
TEST_F(HostTable, AShortTableIsRefusedAndLeftUntouched) {
  auto* initialize = host.exported<ZynResult(uint32_t, void**)>("DriverInitialize");
  std::vector<void*> table(ZYN_HOST_TABLE_SLOTS, reinterpret_cast<void*>(kUntouched));
  EXPECT_EQ(initialize(static_cast<uint32_t>(ZYN_HOST_TABLE_BYTES - 1), table.data()), ZYN_RESULT_INCOMPATIBLE);
  for (void* slot : table) EXPECT_EQ(slot, reinterpret_cast<void*>(kUntouched));
}

// Each slot's byte offset is its index times 4, so 0x18 is slot 6. Offsets not listed, such as
// 0x1C, must keep the fill pattern.
TEST_F(HostTable, AFullTableGetsExactlyTheListedSlots) {
  const std::map<std::uint32_t, const char*> exported{
      {0x00, "ZynEventGetHandle"}, {0x04, "ZynEventGetLastStatus"}, {0x08, "ZynEventClearFlag"},
      {0x0C, "ZynPropertyRead"},   {0x10, "ZynPropertyReadFromRegistry"}, {0x14, "ZynPropertyWrite"},
      {0x18, "ZynPropertyWriteToRegistry"}, {0x20, "ZynDeviceOpen"}, {0x24, "ZynDeviceClose"},
      {0x28, "ZynDeviceReset"},    {0x2C, "ZynDeviceGetFuncHandle"}, {0x30, "ZynDeviceRefresh"},
      {0x34, "ZynDeviceReadPorts"}, {0x38, "ZynDeviceWritePorts"}, {0x3C, "ZynDeviceShowConfigDlgBox"},
      {0x9C, "ZynDiReadPorts"},    {0xA0, "ZynDoWritePorts"},   {0xA4, "ZynDoReadBackPorts"},
      {0xD0, "ZynDiSnapStart"},    {0xD4, "ZynDiSnapStop"},     {0xE4, "ZynCounterReset"},
      {0xE8, "ZynCounterRead"},    {0xEC, "ZynCounterStart"},   {0xF0, "ZynEventCountStart"},
      {0xF4, "ZynEventCountRead"}, {0x100, "ZynFrequencyMeasureStart"}, {0x104, "ZynFrequencyMeasureRead"},
      {0x110, "ZynPwmInStart"},    {0x114, "ZynPwmInRead"},     {0x13C, "ZynDioWriteDoBit"},
  };
  // These two entries are written into the table but are not found by name (see
  // OnlyTheEntryPointsAreExportedByName).
  const std::uint32_t table_only[] = {0x108, 0x10C};  // the user-area entries
  auto* initialize = host.exported<ZynResult(uint32_t, void**)>("DriverInitialize");
  // One slot more than the table size, so a write past the end would show in that last slot. The
  // loop's <= includes it.
  std::vector<void*> table(ZYN_HOST_TABLE_SLOTS + 1, reinterpret_cast<void*>(kUntouched));
  ASSERT_EQ(initialize(static_cast<uint32_t>(ZYN_HOST_TABLE_BYTES), table.data()), ZYN_RESULT_OK);
  for (std::uint32_t slot = 0; slot <= ZYN_HOST_TABLE_SLOTS; ++slot) {
    const std::uint32_t offset = slot * 4;  // the slot's byte offset in the original 32-bit table
    if (const auto entry = exported.find(offset); entry != exported.end()) {
      EXPECT_EQ(table[slot], host.procedure(entry->second)) << entry->second;
      EXPECT_NE(table[slot], nullptr);
    } else if (std::ranges::find(table_only, offset) != std::end(table_only)) {
      // Only a change is required, because these entries have no exported name to compare against.
      EXPECT_NE(table[slot], reinterpret_cast<void*>(kUntouched)) << std::hex << offset;
    } else {
      EXPECT_EQ(table[slot], reinterpret_cast<void*>(kUntouched)) << "slot at offset " << std::hex << offset;
    }
  }
}

// The timer pulse calls, and the device manager's property-page provider.
TEST_F(HostTable, SomeEntryPointsAreExportedButHaveNoSlot) {
  for (const char* name : {"ZynTimerPulseStart", "ZynTimerPulseSetPeriod", "ZynSysPropPageProvider"}) {
    void* procedure = host.procedure(name);
    ASSERT_NE(procedure, nullptr) << name;
    // The exported procedure's address appears nowhere in the table DriverInitialize filled.
    EXPECT_EQ(std::ranges::find(host.table, procedure), host.table.end()) << name;
  }
}

TEST_F(HostTable, OnlyTheEntryPointsAreExportedByName) {
  // These lookups by name return null, although the two user-area entries do fill table slots.
  for (const char* hidden : {"ZynDeviceReadUserArea", "ZynDeviceWriteUserArea", "map_platform_error"})
    EXPECT_EQ(host.procedure(hidden), nullptr) << hidden;
}

// Every other pointer argument is null too, so returning BAD_HANDLE shows the handle is checked
// before any of them.
TEST_F(HostTable, EveryEntryRefusesANullHandleFirst) {
  using Handle = ZynHandle;
  EXPECT_EQ(host.slot<ZynResult(Handle, uint32_t, ZynEventHandle*)>(ZYN_SLOT_EVENT_GET_HANDLE)(nullptr, 2, nullptr),
            ZYN_RESULT_BAD_HANDLE);
  EXPECT_EQ(host.slot<ZynResult(Handle, uint32_t, uint32_t*, uint32_t*)>(ZYN_SLOT_EVENT_GET_LAST_STATUS)(
                nullptr, 2, nullptr, nullptr),
            ZYN_RESULT_BAD_HANDLE);
  EXPECT_EQ(host.slot<ZynResult(Handle, uint32_t, uint32_t, uint32_t)>(ZYN_SLOT_EVENT_CLEAR_FLAG)(nullptr, 2, 0, 0),
            ZYN_RESULT_BAD_HANDLE);
  EXPECT_EQ(host.slot<ZynResult(Handle, uint32_t, uint32_t, void*, uint32_t*, uint32_t*)>(ZYN_SLOT_PROPERTY_READ)(
                nullptr, 0, 0, nullptr, nullptr, nullptr),
            ZYN_RESULT_BAD_HANDLE);
  EXPECT_EQ(host.slot<ZynResult(Handle, uint32_t, uint32_t, const void*, uint32_t)>(ZYN_SLOT_PROPERTY_WRITE)(
                nullptr, 2, 0, nullptr, 0),
            ZYN_RESULT_BAD_HANDLE);
  for (const std::uint32_t slot : {ZYN_SLOT_DEVICE_CLOSE, ZYN_SLOT_DEVICE_REFRESH})
    EXPECT_EQ(host.slot<ZynResult(Handle)>(slot)(nullptr), ZYN_RESULT_BAD_HANDLE);
  EXPECT_EQ(host.slot<ZynResult(Handle, uint32_t, uint32_t, void*)>(ZYN_SLOT_DEVICE_READ_USER_AREA)(nullptr, 1, 4,
                                                                                                     nullptr),
            ZYN_RESULT_BAD_HANDLE);
  EXPECT_EQ(host.slot<ZynResult(Handle, uint32_t, uint32_t, void*)>(ZYN_SLOT_DEVICE_READ_PORTS)(nullptr, 0, 4,
                                                                                                nullptr),
            ZYN_RESULT_BAD_HANDLE);
}

}  // namespace
}  // namespace zyn::test
