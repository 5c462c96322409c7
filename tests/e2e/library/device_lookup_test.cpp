// The device-number lookup of the device-manager page, against a kernel host
// with two boards: each present board gives its own number; a device without
// the driver's interface, a stopped board whose interface cannot be opened and
// a device of another set give -1.
#include <gtest/gtest.h>

#include <algorithm>

#include "kernel_host_process.h"
#include "common/interface_guid.h"
#include "platform/user/device_installation.h"
#include "wnt_dll/device_number_lookup.h"
#include "wnt_dll/thread_io_block.h"

namespace zyn::test {
namespace {

using dll::device_number_of;
using user::DeviceInfoData;
using user::DeviceInfoSet;

class DeviceLookupTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dll::allocate_io_slot()); }
  void TearDown() override { dll::free_io_slot(); }

  e2e::KernelHostProcess kernel_host{
      {.boards = {"switch=3,bus=2,slot=5", "switch=4,bus=3,slot=1"}, .driver = {}, .arguments = {}}};

  static DeviceInfoSet boards() {
    DeviceInfoSet set;
    EXPECT_EQ(DeviceInfoSet::present_devices(kDeviceInterfaceGuidText, set), 0u);
    return set;
  }
};

TEST_F(DeviceLookupTest, EveryPresentBoardGivesItsOwnNumber) {
  const DeviceInfoSet set = boards();
  ASSERT_EQ(set.devices().size(), 2u);
  std::vector<std::int32_t> numbers;
  for (const DeviceInfoData& device : set.devices()) numbers.push_back(device_number_of(set, device));
  std::ranges::sort(numbers);
  EXPECT_EQ(numbers, (std::vector<std::int32_t>{0, 1}));
}

TEST_F(DeviceLookupTest, DevicesThatCannotBeFollowedToABoardGiveMinusOne) {
  const DeviceInfoSet set = boards();
  ASSERT_FALSE(set.devices().empty());
  const DeviceInfoData& present = set.devices().front();

  DeviceInfoData stranger = present;  // not a member of the set
  EXPECT_EQ(device_number_of(set, stranger), -1) << "a device of no set";

  // The driver's interface is gone once the board stops: the set taken before
  // still names the path, but it cannot be opened.
  kernel_host.admin()->stop_board(present.location);
  EXPECT_EQ(device_number_of(set, present), -1) << "a stopped board";

  DeviceInfoSet after_stop;
  ASSERT_EQ(DeviceInfoSet::present_devices({}, after_stop, true), 0u);
  for (const DeviceInfoData& device : after_stop.devices()) {
    if (device.location == present.location) {
      EXPECT_TRUE(device.interface_path.empty());
      EXPECT_EQ(device_number_of(after_stop, device), -1) << "an instance without the interface";
    }
  }
}

TEST(DeviceInterfacePath, ClassIsTheTextAfterTheLastHash) {
  struct Case {
    const char* path;
    bool matches;
  };
  const Case cases[] = {
      {"\\\\.\\PCI#2:5.0#{c98bac3c-bdf3-46d2-bca5-6569787a4623}", true},
      {"\\\\.\\PCI#2:5.0#{C98BAC3C-BDF3-46D2-BCA5-6569787A4623}\\ref", true},
      {"\\\\.\\PCI#2:5.0#{c98bac3c-bdf3-46d2-bca5-6569787a4624}", false},
      {"\\\\.\\PCI#2:5.0", false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(user::path_has_interface_class(c.path, kDeviceInterfaceGuidText), c.matches) << c.path;
}

}  // namespace
}  // namespace zyn::test
