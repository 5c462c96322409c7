// Opening a board: read-only and with control, and each refusal in its order,
// leaving nothing behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <span>
#include <sstream>
#include <string>

#include "common/ioctl_codes.h"
#include "common/request_buffers.h"
#include "common/shared_block.h"
#include "library_calls.h"
#include "platform/registry/database.h"
#include "platform/registry/value_data.h"
#include "platform/user/device_file.h"
#include "platform/user/library_loader.h"

namespace zyn::test {
namespace {

// The permissions ("rw-s", "---p", ...) of this process's mapping that holds address.
std::string permissions_at(std::uint64_t address) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    char dash = 0;
    std::string permissions;
    fields >> std::hex >> start >> dash >> end >> permissions;
    if (address >= start && address < end) return permissions;
  }
  return "none";
}

class DeviceOpen : public KernelHostTest {
 protected:
  // The board's shared block as mapped into this process by an open of our own.
  DEVICE_SHARED_DATA& shared_block() {
    const std::u16string path = registry_text(u"SYSTEM\\CurrentControlSet\\Services\\KORVEX\\MapEntry", u"0");
    EXPECT_EQ(user::DeviceFile::open(path, user::kGenericRead, user::kShareRead | user::kShareWrite, file_), 0u);
    SharedBlockAddress address{};
    std::uint32_t returned = 0;
    EXPECT_EQ(file_->control(IOCTL_GET_SHARED_BLOCK, {}, std::as_writable_bytes(std::span(&address, 1)), returned,
                             overlapped_),
              0u);
    return *reinterpret_cast<DEVICE_SHARED_DATA*>(address.Address);
  }

  LibraryCalls zyn{host};
  std::unique_ptr<user::DeviceFile> file_;
  user::Overlapped overlapped_;
};

TEST_F(DeviceOpen, ReadOnlyAndControlOpensCoexist) {
  ZynHandle reader = nullptr;
  ZynHandle controller = nullptr;
  ASSERT_EQ(zyn.open(0, ZYN_OPEN_READ_ONLY, &reader), ZYN_RESULT_OK);
  ASSERT_EQ(zyn.open(0, ZYN_OPEN_CONTROL, &controller), ZYN_RESULT_OK);
  EXPECT_NE(reader, controller);
  EXPECT_EQ(zyn.close(reader), ZYN_RESULT_OK);
  EXPECT_EQ(zyn.close(controller), ZYN_RESULT_OK);
}

TEST_F(DeviceOpen, ASecondControlOpenIsRefusedWithTheDriversCode) {
  ZynHandle first = nullptr;
  ASSERT_EQ(zyn.open(0, ZYN_OPEN_CONTROL, &first), ZYN_RESULT_OK);
  ZynHandle second = reinterpret_cast<ZynHandle>(0x1);
  EXPECT_EQ(zyn.open(0, ZYN_OPEN_CONTROL, &second), ZYN_RESULT_CONTROL_ACCESS_TAKEN);
  EXPECT_EQ(second, nullptr);
  ASSERT_EQ(zyn.close(first), ZYN_RESULT_OK);
  // The refused open left no handle behind: control can be had again.
  ASSERT_EQ(zyn.open(0, ZYN_OPEN_CONTROL, &second), ZYN_RESULT_OK);
  zyn.close(second);
}

TEST_F(DeviceOpen, ANullOutputOrAnUnknownNumberIsRefused) {
  EXPECT_EQ(zyn.open(0, ZYN_OPEN_READ_ONLY, nullptr), ZYN_RESULT_INVALID_ARGUMENT);
  ZynHandle device = reinterpret_cast<ZynHandle>(0x1);
  EXPECT_EQ(zyn.open(5, ZYN_OPEN_READ_ONLY, &device), ZYN_RESULT_DEVICE_NOT_FOUND);
  EXPECT_EQ(device, nullptr);
}

// Any process with control access can write over the block's identity; the
// driver writes it again at the next open, so the board's next user still
// finds its board (the library would refuse a block that is not this board's).
TEST_F(DeviceOpen, AnIdentityWrittenOverByAnotherHandleDoesNotKeepTheBoardFromOpening) {
  {
    const std::u16string path = registry_text(u"SYSTEM\\CurrentControlSet\\Services\\KORVEX\\MapEntry", u"0");
    std::unique_ptr<user::DeviceFile> writer;
    ASSERT_EQ(user::DeviceFile::open(path, user::kGenericRead | user::kGenericWrite,
                                     user::kShareRead | user::kShareWrite, writer),
              0u);
    SharedBlockAddress address{};
    std::uint32_t returned = 0;
    ASSERT_EQ(writer->control(IOCTL_GET_SHARED_BLOCK, {}, std::as_writable_bytes(std::span(&address, 1)), returned,
                              overlapped_),
              0u);
    auto& block = *reinterpret_cast<DEVICE_SHARED_DATA*>(address.Address);
    block.BlockSize = 3623;
    block.ProductID = 2068;
    block.DeviceNumber = 7;
  }
  for (const std::uint32_t mode : {ZYN_OPEN_READ_ONLY, ZYN_OPEN_CONTROL}) {
    ZynHandle device = nullptr;
    EXPECT_EQ(zyn.open(0, mode, &device), ZYN_RESULT_OK) << "mode " << mode;
    EXPECT_EQ(zyn.close(device), ZYN_RESULT_OK);
  }
  const DEVICE_SHARED_DATA& block = shared_block();
  EXPECT_EQ(block.BlockSize, kSharedBlockSize);
  EXPECT_EQ(block.ProductID, kProductId);
  EXPECT_EQ(block.DeviceNumber, 0);
}

// The shared block and both register windows are mapped writable for a
// handle with write access and read-only for one without; closing the handle
// leaves their places inaccessible.
TEST_F(DeviceOpen, AHandlesMappingsFollowItsAccessAndEndWithIt) {
  struct Case {
    user::AccessMask access;
    const char* while_open;
  };
  const Case cases[] = {
      {user::kGenericRead | user::kGenericWrite, "rw-s"},
      {user::kGenericRead, "r--s"},
  };
  const std::u16string path = registry_text(u"SYSTEM\\CurrentControlSet\\Services\\KORVEX\\MapEntry", u"0");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.while_open);
    ASSERT_EQ(user::DeviceFile::open(path, c.access, user::kShareRead | user::kShareWrite, file_), 0u);
    SharedBlockAddress shared{};
    RegisterMappings windows{};
    std::uint32_t returned = 0;
    ASSERT_EQ(file_->control(IOCTL_GET_SHARED_BLOCK, {}, std::as_writable_bytes(std::span(&shared, 1)), returned,
                             overlapped_),
              0u);
    ASSERT_EQ(file_->control(IOCTL_GET_REGISTER_MAPPINGS, {}, std::as_writable_bytes(std::span(&windows, 1)),
                             returned, overlapped_),
              0u);
    const std::uint64_t places[] = {shared.Address, windows.Window1Address, windows.Window2Address};
    for (const std::uint64_t place : places) EXPECT_EQ(permissions_at(place), c.while_open) << std::hex << place;
    file_.reset();
    for (const std::uint64_t place : places) EXPECT_EQ(permissions_at(place), "---p") << std::hex << place;
  }
}

// What the library remembers of a board's number holds only until the
// system database changes: a new path written by anyone is used at the next
// open.
TEST_F(DeviceOpen, ABoardsNumberIsLookedUpAgainOnceTheRegistryChanged) {
  ZynHandle device = nullptr;
  ASSERT_EQ(zyn.open(0, ZYN_OPEN_READ_ONLY, &device), ZYN_RESULT_OK);
  ASSERT_EQ(zyn.close(device), ZYN_RESULT_OK);
  const std::u16string path = registry_text(u"SYSTEM\\CurrentControlSet\\Services\\KORVEX\\MapEntry", u"0");
  reg::Database registry(kernel_host.state_directory());
  reg::Key map_entry;
  ASSERT_EQ(registry.open_key(u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KORVEX\\MapEntry",
                              reg::Disposition::kOpenExisting, map_entry),
            nt::kSuccess);
  const auto set_path = [&](std::u16string text) {
    text.push_back(u'\0');
    return registry.set_value(map_entry, u"0", reg::kText, std::as_bytes(std::span(text)));
  };
  ASSERT_EQ(set_path(u"\\GLOBAL??\\NoSuchBoard"), nt::kSuccess);
  device = reinterpret_cast<ZynHandle>(0x1);
  EXPECT_EQ(zyn.open(0, ZYN_OPEN_READ_ONLY, &device), ZYN_RESULT_DEVICE_NOT_FOUND);
  EXPECT_EQ(device, nullptr);
  ASSERT_EQ(set_path(path), nt::kSuccess);
  ASSERT_EQ(zyn.open(0, ZYN_OPEN_READ_ONLY, &device), ZYN_RESULT_OK);
  EXPECT_EQ(zyn.close(device), ZYN_RESULT_OK);
}

TEST(DeviceOpenWithoutHost, NoMapEntryKeyIsAConfigurationError) {
  e2e::TemporaryDirectory state;
  ::setenv("ZYN_ROOT", state.path().c_str(), 1);
  // No board key names the library here: it is loaded by its name directly.
  std::unique_ptr<user::LoadedLibrary> library;
  ASSERT_EQ(user::LoadedLibrary::load(u"Zyn48io.DLL", library), 0u);
  auto* open = reinterpret_cast<ZynResult (*)(int32_t, uint32_t, ZynHandle*)>(library->procedure("ZynDeviceOpen"));
  ZynHandle device = reinterpret_cast<ZynHandle>(0x1);
  EXPECT_EQ(open(0, ZYN_OPEN_READ_ONLY, &device), ZYN_RESULT_CONFIG_NOT_FOUND);
  EXPECT_EQ(device, nullptr);
}

TEST_F(DeviceOpen, AStoppedKernelHostLeavesNoDeviceToOpen) {
  kernel_host.stop();
  ZynHandle device = reinterpret_cast<ZynHandle>(0x1);
  EXPECT_EQ(zyn.open(0, ZYN_OPEN_READ_ONLY, &device), ZYN_RESULT_DEVICE_NOT_FOUND);
  EXPECT_EQ(device, nullptr);
}

}  // namespace
}  // namespace zyn::test
