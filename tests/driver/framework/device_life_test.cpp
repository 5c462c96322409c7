// Device objects: properties, interfaces and opening by their link name,
// add-device failures, several boards, the registry at passive level.
#include "bench_fixture.h"

namespace zyn::kf::testing {
namespace {

using DeviceLifeTest = SampleBench;

// The link the tests expect for the fixture's board on bus 3, slot 5; the interface test checks
// that retrieve_interface_link returns exactly this, and the kernel-mode open test opens it
// directly.
constexpr char16_t kLink[] = u"\\??\\PCI#0000:03:05.0#{12345678-9abc-def0-0102-030405060708}";

TEST_F(DeviceLifeTest, PropertiesDescribeWhereTheBoardSits) {
  ASSERT_EQ(ext().interrupt_level, FakeBusDevice::kInterruptLevel);
  std::uint32_t bus = 0;
  std::uint32_t address = 0;
  ASSERT_EQ(device->query_property(DeviceProperty::BusNumber, bus), nt::kSuccess);
  ASSERT_EQ(device->query_property(DeviceProperty::Address, address), nt::kSuccess);
  EXPECT_EQ(bus, 3u);
  // The address property carries the slot in its upper 16 bits, so slot 5 reads as 5 << 16, which
  // is 0x50000.
  EXPECT_EQ(address, 5u << 16);

  std::uint32_t length = 0;
  std::vector<std::byte> short_buffer(8);
  // An 8-byte buffer is too short for the location text, so the call fails with this status but
  // still reports in length the bytes it needs.
  EXPECT_EQ(device->query_property(DeviceProperty::LocationInformation, short_buffer, length), 0xC0000023u);
  const std::u16string expected = u"PCI bus 3, device 5, function 0";
  // The needed length counts UTF-16 units plus a terminator, two bytes each: the 31 characters of
  // the text give (31 + 1) * 2 = 64.
  EXPECT_EQ(length, (expected.size() + 1) * 2);
  // Sized from the reported length, so 32 units, which makes room for the terminator compared
  // below.
  std::u16string text(length / 2, u'\0');
  ASSERT_EQ(device->query_property(DeviceProperty::LocationInformation, std::as_writable_bytes(std::span(text)),
                                   length),
            nt::kSuccess);
  EXPECT_EQ(text, expected + u'\0');
}

TEST_F(DeviceLifeTest, InterfaceLinkOpensByKernelAndUserPathWhileEnabled) {
  std::u16string link;
  ASSERT_EQ(device->retrieve_interface_link(sample::kInterfaceClass, {}, link), nt::kSuccess);
  EXPECT_EQ(link, kLink);
  EXPECT_EQ(link.substr(0, 3), u"\\??");
  // Swaps the four-character kernel prefix for the user-mode prefix to build the user spelling of
  // the same link.
  const std::u16string user_path = u"\\\\.\\" + link.substr(4);

  // The third path differs from the link only in letter case, so its open checks that the name
  // lookup ignores case.
  for (const std::u16string& path : {link, user_path, std::u16string(u"\\\\.\\pci#0000:03:05.0#{12345678-9ABC-DEF0-0102-030405060708}")}) {
    FileHandle file;
    EXPECT_EQ(bench.open(bench.process(), path, kGenericRead, file), nt::kSuccess);
    bench.close(file);
  }

  // Disabling the interface withdraws the link name, so opens by it now fail with object name not
  // found.
  device->set_interface_state(sample::kInterfaceClass, {}, false);
  FileHandle file;
  EXPECT_EQ(bench.open(bench.process(), link, kGenericRead, file), nt::kObjectNameNotFound);
  EXPECT_EQ(bench.open(bench.process(), u"\\\\.\\nothing", kGenericRead, file), nt::kObjectNameNotFound);
  EXPECT_EQ(device->retrieve_interface_link(Guid{}, {}, link), nt::kObjectNameNotFound);
}

TEST_F(DeviceLifeTest, KernelModeOpenTellsWhetherABoardIsPresent) {
  FileHandle file;
  ASSERT_EQ(open_kernel_file(kLink, kFileReadData, 1, file), nt::kSuccess);
  EXPECT_EQ(&file->process(), &bench.kernel().system_process());
  file.reset();  // dropping the handle closes it
  // The driver's open-file count is back to zero, which shows the close reached the driver.
  EXPECT_EQ(ext().open_files, 0u);

  bench.stop_device(*device);
  // After the stop the link name is gone, so a kernel-mode open reports that no board is present.
  EXPECT_EQ(open_kernel_file(kLink, kFileReadData, 1, file), nt::kObjectNameNotFound);
}

TEST_F(DeviceLifeTest, CreateCarriesTheDesiredAccessWithGenericRightsMapped) {
  // Generic rights are mapped to file rights at create: only the handle asking for generic write
  // is granted write-attributes and write-data.
  FileHandle read_only = bench.open(*device, kGenericRead);
  FileHandle writable = bench.open(*device, kGenericRead | kGenericWrite);
  EXPECT_EQ(read_only->granted_access() & kFileWriteAttributes, 0u);
  EXPECT_NE(writable->granted_access() & kFileWriteAttributes, 0u);
  EXPECT_NE(writable->granted_access() & kFileWriteData, 0u);
}

TEST_F(DeviceLifeTest, TwoBoardsGetDevicesAndContextsOfTheirOwn) {
  // Slot 6 gives this board a bus address different from the fixture's board.
  FakeBusDevice second_board(6);
  Device& second = bench.add_device(second_board);
  ASSERT_EQ(bench.start_device(second), nt::kSuccess);

  EXPECT_NE(&second.context<sample::SampleDevice>(), &ext());
  // Each device allocates its own shared block, so the two pointers differ.
  EXPECT_NE(second.context<sample::SampleDevice>().shared, ext().shared);
  std::uint32_t address = 0;
  ASSERT_EQ(second.query_property(DeviceProperty::Address, address), nt::kSuccess);
  EXPECT_EQ(address, 6u << 16);
  // Removed so the bench is left with only its fixture device.
  bench.remove_device(second);
}

TEST_F(DeviceLifeTest, FailedAddDeviceLeavesNothingBehind) {
  // One case per point where add-device can fail; each round arms that point with the count 1
  // before the attempt.
  const struct {
    FaultPoint point;
  } cases[] = {{FaultPoint::DeviceCreate}, {FaultPoint::QueueCreate}, {FaultPoint::InterruptCreate},
               {FaultPoint::DeviceInterfaceCreate}, {FaultPoint::PoolAllocate}, {FaultPoint::DescriptorAllocate}};
  for (const auto& c : cases) {
    FakeBusDevice other(7);
    // Taken before the attempt, so the check below shows that every pool allocation made on the
    // failing path was freed.
    const std::size_t pool_before = pool_allocation_count();
    inject_failures(c.point, 1);
    Device* added = nullptr;
    EXPECT_EQ(bench.try_add_device(other, added), nt::kInsufficientResources);
    EXPECT_EQ(added, nullptr);
    EXPECT_EQ(pool_allocation_count(), pool_before);
    // Only the fixture's device is still known to plug and play.
    EXPECT_EQ(bench.kernel().pnp().devices().size(), 1u);
    // Cleared each round so an armed failure that was never hit can't reach the next case.
    clear_injected_failures();
  }
}

TEST_F(DeviceLifeTest, RegistryIsReachableAtPassiveLevel) {
  RegistryKey key;
  // Open-or-create makes the per-device key under the driver's service key; the enumeration below
  // then finds it as subkey 0.
  ASSERT_EQ(RegistryKey::open(u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Services\\SampleDriver\\Device000",
                              KeyDisposition::OpenOrCreate, key),
            nt::kSuccess);
  const auto data = bytes_of(std::uint32_t{2067});
  ASSERT_EQ(key.set_value(u"ProductID", reg::kNumber, data), nt::kSuccess);

  std::vector<std::byte> buffer(2);
  RegistryValueInfo info;
  // The name is matched without regard to case; a 2-byte buffer can't hold the 4-byte value, so
  // the call reports buffer overflow and sets info.length to the size needed.
  EXPECT_EQ(key.query_value(u"productid", buffer, info), nt::kBufferOverflow);
  EXPECT_EQ(info.length, 4u);
  buffer.resize(4);
  ASSERT_EQ(key.query_value(u"ProductID", buffer, info), nt::kSuccess);
  EXPECT_EQ(buffer, data);

  RegistryKey root;
  ASSERT_EQ(RegistryKey::open(bench.driver().registry_path(), KeyDisposition::OpenExisting, root), nt::kSuccess);
  std::u16string name;
  EXPECT_EQ(root.enumerate_subkey(0, name), nt::kSuccess);
  EXPECT_EQ(name, u"Device000");
  // Index 1 is past the only subkey, which ends the enumeration.
  EXPECT_EQ(root.enumerate_subkey(1, name), nt::kNoMoreEntries);
}

}  // namespace
}  // namespace zyn::kf::testing
