// A handle or event belongs to the kernel host instance that gave it. After the
// host restarts, every old one answers "device gone" and never reaches the new
// instance, where the same numbers may name files opened since.
#include "hostile_clients.h"

namespace zyn {
namespace {

using namespace hostile;

win::ErrorCode shared_block(DeviceFile& file, user::Overlapped& overlapped) {
  SharedBlockAddress shared{};
  std::uint32_t returned = 0;
  return file.control(IOCTL_GET_SHARED_BLOCK, {}, writable(shared), returned, overlapped);
}

TEST(KernelHostInstances, HandlesOfAnEarlierInstanceNeverReachTheNextOne) {
  std::vector<std::unique_ptr<DeviceFile>> old_files(3);
  std::unique_ptr<user::Event> old_event;
  {
    e2e::KernelHostProcess first({.boards = {kBoard}, .driver = {}, .arguments = {}});
    const std::string path = first.admin()->devices().at(0).interface_path;
    for (auto& file : old_files) {
      ASSERT_EQ(DeviceFile::open(std::u16string(path.begin(), path.end()), user::kGenericRead, kShareAll, file), 0u);
    }
    ASSERT_EQ(user::Event::create(old_event), 0u);
    ::kill(first.pid(), SIGKILL);
    ASSERT_TRUE(e2e::eventually([&] { return !first.running(); }));
  }
  e2e::KernelHostProcess second({.boards = {kBoard}, .driver = {}, .arguments = {}});
  const std::string path = second.admin()->devices().at(0).interface_path;
  std::vector<std::unique_ptr<DeviceFile>> new_files(12);
  for (auto& file : new_files) {
    ASSERT_EQ(DeviceFile::open(std::u16string(path.begin(), path.end()), user::kGenericRead, kShareAll, file), 0u);
  }

  // The old handles are gone, with or without an old event for a pended request.
  user::Overlapped overlapped;
  EXPECT_EQ(shared_block(*old_files[0], overlapped), win::kDeviceGone);
  user::Overlapped with_old_event{.event = old_event.get()};
  EXPECT_EQ(shared_block(*new_files[0], with_old_event), win::kDeviceGone);
  // Closing them closes nothing of the new instance.
  old_files.clear();
  old_event.reset();
  EXPECT_EQ(second.admin()->counts().files, new_files.size());
  for (auto& file : new_files) EXPECT_EQ(shared_block(*file, overlapped), win::kSuccess);
}

// Memory the driver mapped for a handle outlives its kernel host; the handle's
// liveness page tells, without a call, that the host has gone, however it went.
struct Ending {
  const char* name;
  int signal;
};

class HostLivenessTest : public ::testing::TestWithParam<Ending> {};

TEST_P(HostLivenessTest, AHandleSeesItsHostGoWithoutACall) {
  std::unique_ptr<DeviceFile> old_file;
  {
    e2e::KernelHostProcess first({.boards = {kBoard}, .driver = {}, .arguments = {}});
    const std::string path = first.admin()->devices().at(0).interface_path;
    ASSERT_EQ(DeviceFile::open(std::u16string(path.begin(), path.end()), user::kGenericRead, kShareAll, old_file), 0u);
    EXPECT_TRUE(old_file->host_liveness().host_running());
    ::kill(first.pid(), GetParam().signal);
    ASSERT_TRUE(e2e::eventually([&] { return !first.running(); }));
  }
  EXPECT_FALSE(old_file->host_liveness().host_running());

  // A new instance is alive for its own handles; the old one stays gone.
  e2e::KernelHostProcess second({.boards = {kBoard}, .driver = {}, .arguments = {}});
  const std::string path = second.admin()->devices().at(0).interface_path;
  std::unique_ptr<DeviceFile> new_file;
  ASSERT_EQ(DeviceFile::open(std::u16string(path.begin(), path.end()), user::kGenericRead, kShareAll, new_file), 0u);
  EXPECT_TRUE(new_file->host_liveness().host_running());
  EXPECT_FALSE(old_file->host_liveness().host_running());
}

INSTANTIATE_TEST_SUITE_P(Endings, HostLivenessTest,
                         ::testing::Values(Ending{"Killed", SIGKILL}, Ending{"StoppedInOrder", SIGTERM}),
                         [](const auto& ending) { return std::string(ending.param.name); });

}  // namespace
}  // namespace zyn
