// The board's device class as the driver service's installation records it,
// read the way a device manager reads it: the class of the service that runs
// the board, and the property-page provider it names, loaded by name.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host_library.h"
#include "platform/user/device_class.h"
#include "platform/user/device_installation.h"

namespace zyn::test {
namespace {

using DeviceClassTest = KernelHostTest;

TEST_F(DeviceClassTest, TheBoardsServiceNamesItsClassAndTheLibraryThatServesItsPages) {
  user::DeviceInfoSet set;
  ASSERT_EQ(user::DeviceInfoSet::present_devices({}, set, true), 0u);
  ASSERT_EQ(set.devices().size(), 1u);
  EXPECT_EQ(set.devices().front().service, "Zyn48ios");
  EXPECT_EQ(set.devices().front().device_number, 0);

  user::DeviceClassInfo info;
  ASSERT_EQ(user::service_device_class(set.devices().front().service, info), 0u);
  EXPECT_EQ(info.guid, "{3B6E1F2A-7C4D-4E59-A608-6608D0A0C1A5}");
  EXPECT_EQ(info.name, "DataAcquisition");
  EXPECT_EQ(info.description, "Data acquisition boards");
  EXPECT_EQ(info.provider_entry, "ZynSysPropPageProvider");

  // The provider is the library the board's key names.
  char driver_name[64] = {};
  std::uint32_t length = 0;
  ASSERT_EQ(ZynHostDriverName(0, driver_name, sizeof driver_name, &length), 0u);
  EXPECT_EQ(info.provider_library, driver_name);

  ZynHostLibrary* loaded = nullptr;
  ASSERT_EQ(ZynHostLoadNamed(info.provider_library.c_str(), &loaded), 0u);
  const std::unique_ptr<ZynHostLibrary, decltype(&ZynHostUnload)> provider(loaded, &ZynHostUnload);
  EXPECT_STREQ(ZynHostLibraryFile(loaded), ZynHostLibraryFile(host.library.get()));
  EXPECT_EQ(ZynHostProcedure(loaded, info.provider_entry.c_str()), host.procedure("ZynSysPropPageProvider"));
  EXPECT_NE(ZynHostProcedure(loaded, info.provider_entry.c_str()), nullptr);
}

TEST_F(DeviceClassTest, ServicesWithoutAClassRecordHaveNone) {
  user::DeviceClassInfo info;
  for (const char* service : {"", "NoSuchService", "Zyn48ios\\..\\Other"})
    EXPECT_EQ(user::service_device_class(service, info), 2u) << service;
}

TEST_F(DeviceClassTest, NamesThatAnswerNoLibraryLoadNothing) {
  for (const char* name : {"", "NoSuchLibrary.DLL", "Zyn\xC3\xA9.DLL"}) {
    ZynHostLibrary* loaded = reinterpret_cast<ZynHostLibrary*>(&loaded);
    EXPECT_EQ(ZynHostLoadNamed(name, &loaded), ZYN_HOST_ERROR_MODULE_NOT_FOUND) << name;
    EXPECT_EQ(loaded, nullptr);
  }
  EXPECT_EQ(ZynHostLoadNamed(nullptr, nullptr), ZYN_HOST_ERROR_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace zyn::test
