// Clients that do not read what the host sends them, or keep it busy, hold no
// one else: the host never waits on a client, cuts off one that leaves too much
// unread, and stops in a bounded time whatever its clients do.
#include <chrono>

#include "hostile_clients.h"

namespace zyn {
namespace {

using namespace hostile;
using namespace std::chrono_literals;

// Asks for the board's location (answered by the driver's work queue) over and
// over without reading any answer, until the host stops taking requests (for
// a second) or has cut the client off. How many it sent.
std::size_t ask_without_reading(RawClient& client, std::uint64_t file, const std::atomic<bool>& stop) {
  std::size_t sent = 0;
  auto last_progress = std::chrono::steady_clock::now();
  while (!stop.load() && std::chrono::steady_clock::now() - last_progress < 1s) {
    if (client.control_now(sent + 1, file, IOCTL_GET_LOCATION_INFO, 256)) {
      ++sent;
      last_progress = std::chrono::steady_clock::now();
      continue;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) break;  // cut off
    std::this_thread::sleep_for(1ms);
  }
  return sent;
}

// One client floods the host with requests whose completions come from the
// work queue and never reads an answer. Another process's request on the
// same queue is answered meanwhile, and the flooding client is cut off.
TEST_F(HostileClients, AClientThatLeavesItsAnswersUnreadHoldsNoOneElse) {
  RawClient stalled(host_.state_directory());
  const std::uint64_t file = stalled.open(wide_path(), user::kGenericRead);
  ASSERT_NE(file, 0u);
  std::atomic<bool> stop{false};
  std::size_t sent = 0;
  std::thread flood([&] { sent = ask_without_reading(stalled, file, stop); });
  EXPECT_TRUE(e2e::eventually([&] { return host_.log().find("left more answers unread") != std::string::npos; }, 120s))
      << host_.log();
  const std::string elsewhere = e2e::run_program(HOSTILE_CLIENT, {"location", path_}, 60s).output;
  stop.store(true);
  flood.join();
  EXPECT_EQ(elsewhere, "location 00000000\n");
  RecordProperty("requests_sent_unread", std::to_string(sent));
}

// While one client keeps its ring busy, another floods without reading and a
// third connects without ever greeting, the host still stops in bounded time.
TEST(StoppingTheKernelHost, EndsWhateverItsClientsDo) {
  e2e::KernelHostProcess host({.boards = {kBoard}, .driver = {}, .arguments = {}});
  const std::string path = host.admin()->devices().at(0).interface_path;
  const std::u16string wide(path.begin(), path.end());

  RingClient busy(host.state_directory());
  const std::uint64_t ring_file = busy.create(wide, user::kGenericRead);
  ASSERT_NE(ring_file, 0u);
  ASSERT_EQ(busy.open_ring(), nt::kSuccess);
  RawClient stalled(host.state_directory());
  const std::uint64_t stalled_file = stalled.open(wide, user::kGenericRead);
  ASSERT_NE(stalled_file, 0u);
  const int silent = hp::connect_seqpacket(hp::io_socket_path(host.state_directory()));
  ASSERT_GE(silent, 0);

  std::atomic<bool> stop{false};
  std::atomic<std::size_t> ring_calls{0};
  std::thread hammer([&] {
    SharedBlockAddress shared{};
    for (std::uint64_t id = 1; !stop.load(); ++id) {
      if (!busy.call({id, ring_file, 0, IOCTL_GET_SHARED_BLOCK}, {}, writable(shared), 10)) break;
      ++ring_calls;
    }
  });
  std::thread flood([&] { ask_without_reading(stalled, stalled_file, stop); });
  ASSERT_TRUE(e2e::eventually([&] { return ring_calls.load() > 100; }, 60s));

  const auto asked = std::chrono::steady_clock::now();
  // A bound for a loaded machine; the host's own work to stop takes far less.
  const int status = host.stop(30s);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
  stop.store(true);
  hammer.join();
  flood.join();
  ::close(silent);
  EXPECT_EQ(status, 0) << host.log();
  RecordProperty("stop_ms", std::to_string(took.count()));
}

}  // namespace
}  // namespace zyn
