// Opens and closes of a board by real client processes through the kernel
// host running the driver: who gets control access, what the mappings show
// in the client, and what the close of each kind of handle does to the board.
// The test process watches through a read-only handle of its own, reading
// registers with IOCTL_PHYS_READ and the block through its own mapping.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "client_process.h"
#include "common/board_registers.h"
#include "common/ioctl_codes.h"
#include "common/request_buffers.h"
#include "common/result_code.h"
#include "common/shared_block.h"
#include "kernel_host_process.h"
#include "platform/user/device_file.h"

namespace zyn {
namespace {

namespace io = board_regs::io;
using e2e::ClientProcess;
using user::DeviceFile;

constexpr const char* kBoard = "switch=3,bus=1,slot=4";
constexpr user::AccessMask kReadOnly = user::kGenericRead;
constexpr user::AccessMask kReadWrite = user::kGenericRead | user::kGenericWrite;
constexpr std::uint32_t kPulses = 5;
// Event counting starts at the load value 0xFFFFFFFF and counts down.
constexpr std::uint32_t kCountStart = 0xFFFFFFFF;

// Uses the same eight upper-case hex digits as the client's answers, so the strings compare
// exactly.
std::string hex8(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// The client's answer to an open; for example, opened(0) is "opened 00000000".
std::string opened(std::uint32_t error) { return "opened " + hex8(error); }

// Views one object as the byte span that DeviceFile::control takes for input.
template <class T>
std::span<const std::byte> bytes(const T& value) {
  return std::as_bytes(std::span(&value, 1));
}
template <class T>
std::span<std::byte> writable(T& value) {
  return std::as_writable_bytes(std::span(&value, 1));
}

// One record of IOCTL_COUNTER_READ output. The size check keeps the vector of records matching the
// bytes the driver writes.
struct CounterRecord {
  std::uint32_t valid;
  std::uint32_t unused;
  std::uint32_t value;
};
static_assert(sizeof(CounterRecord) == 12);

// The kernel host process starts in the constructor with a single board, so SetUp can already
// query it.
class FileObjectsTest : public ::testing::Test {
 protected:
  FileObjectsTest() : host_({.boards = {kBoard}, .driver = {}, .arguments = {}}) {}

  // Each case depends on exactly one board; its path, address and device number are kept for
  // opens, admin commands and the expected "show" line.
  void SetUp() override {
    const auto devices = host_.admin()->devices();
    ASSERT_EQ(devices.size(), 1u);
    ASSERT_FALSE(devices[0].interface_path.empty());
    path_ = devices[0].interface_path;
    address_ = devices[0].address;
    device_number_ = devices[0].device_number;
  }

  // The host ends cleanly after every case: no crash, nothing the sanitizers report.
  void TearDown() override {
    // The log is taken before stop so that a failing stop still prints what the host wrote.
    const std::string log = host_.log();
    EXPECT_EQ(host_.stop(), 0) << log;
  }

  std::u16string wide_path() const { return std::u16string(path_.begin(), path_.end()); }

  // Both share modes are given so the test's handles never block the clients' opens.
  win::ErrorCode open(user::AccessMask access, std::unique_ptr<DeviceFile>& file) {
    return DeviceFile::open(wide_path(), access, user::kShareRead | user::kShareWrite, file);
  }

  // A read-only handle of this process to watch the board through.
  std::unique_ptr<DeviceFile> observer() {
    std::unique_ptr<DeviceFile> file;
    EXPECT_EQ(open(kReadOnly, file), 0u);
    return file;
  }

  win::ErrorCode control(DeviceFile& file, std::uint32_t code, std::span<const std::byte> input,
                         std::span<std::byte> output) {
    std::uint32_t returned = 0;
    user::Overlapped overlapped;
    return file.control(code, input, output, returned, overlapped);
  }

  // The returned reference points into this process's mapping of the block, so reading it later
  // shows the block's current contents rather than a copy.
  const DEVICE_SHARED_DATA& block(DeviceFile& file) {
    SharedBlockAddress answer{};
    EXPECT_EQ(control(file, IOCTL_GET_SHARED_BLOCK, {}, writable(answer)), 0u);
    return *reinterpret_cast<const DEVICE_SHARED_DATA*>(answer.Address);
  }

  // The physical address is the I/O window's physical base from the block plus the register
  // offset. It is read through IOCTL_PHYS_READ, which a read-only handle may send.
  std::uint32_t read_io_register(DeviceFile& file, std::uint32_t offset) {
    const auto input = static_cast<std::uint32_t>(block(file).WindowPhysAddr[board_regs::kIoWindow]) + offset;
    std::uint32_t value = 0;
    EXPECT_EQ(control(file, IOCTL_PHYS_READ, bytes(input), writable(value)), 0u);
    return value;
  }

  // The interrupt control word of every DI port.
  std::vector<std::uint32_t> control_words(DeviceFile& file) {
    // One word per DI port, each found at IntCtrlRegOffset plus kIntBlockStride times the port
    // index plus kIntControl.
    std::vector<std::uint32_t> words;
    const DEVICE_SHARED_DATA& shared = block(file);
    for (std::uint32_t p = 0; p < shared.DiPortCount; ++p)
      words.push_back(read_io_register(file, shared.IntCtrlRegOffset + io::kIntBlockStride * p + io::kIntControl));
    return words;
  }

  // The value register of every counter.
  std::vector<std::uint32_t> counter_values(DeviceFile& file) {
    // Reads every counter in one request, with one CounterRecord per counter, and keeps only the
    // value field.
    const std::uint32_t count = block(file).CntrChannelCount;
    const std::uint32_t input[3] = {0, count, 0};
    std::vector<CounterRecord> records(count);
    EXPECT_EQ(control(file, IOCTL_COUNTER_READ, std::as_bytes(std::span(input)),
                      std::as_writable_bytes(std::span(records))),
              0u);
    std::vector<std::uint32_t> values;
    for (const CounterRecord& record : records) values.push_back(record.value);
    return values;
  }

  // Each counter is pulsed through the host's admin command, outside any driver request.
  void pulse_counters(std::size_t counters, std::uint32_t pulses) {
    for (std::size_t n = 0; n < counters; ++n)
      host_.admin()->command("pulses " + address_ + " " + std::to_string(n) + " " + std::to_string(pulses));
  }

  // A client process holding control access, with the given commands done.
  std::unique_ptr<ClientProcess> holder(const std::vector<std::string>& setup) {
    // Each setup command must answer with its verb followed by eight zero digits; for example,
    // "snap 12" must give "snap 00000000".
    auto client = std::make_unique<ClientProcess>(path_);
    EXPECT_EQ(client->ask("open rw"), opened(0));
    for (const std::string& command : setup) {
      const std::string verb = command.substr(0, command.find(' '));
      EXPECT_EQ(client->ask(command), verb + " " + hex8(0)) << command;
    }
    return client;
  }

  e2e::KernelHostProcess host_;
  std::string path_;
  std::string address_;
  int device_number_ = -1;
};

// Trace: holder takes control. A writable open is then refused to this process, to `other` and to
// the holder's own second open. Closing only read-only handles changes nothing. After the holder's
// close, `other` gets control and the holder can still open read-only.
TEST_F(FileObjectsTest, ControlAccessBelongsToOneWritableOpenAcrossProcesses) {
  ClientProcess holder(path_), other(path_);
  ASSERT_EQ(holder.ask("open rw"), opened(0));
  std::unique_ptr<DeviceFile> reader;
  EXPECT_EQ(open(kReadOnly, reader), 0u);
  EXPECT_EQ(other.ask("open r"), opened(0));

  std::unique_ptr<DeviceFile> refused;
  EXPECT_EQ(open(kReadWrite, refused), ResultControlAccessTaken);
  EXPECT_FALSE(refused);
  EXPECT_EQ(other.ask("open rw"), opened(ResultControlAccessTaken));
  EXPECT_EQ(holder.ask("open rw"), opened(ResultControlAccessTaken)) << "not even the holder's process gets two";

  EXPECT_EQ(other.ask("close"), "closed");
  reader.reset();
  EXPECT_EQ(other.ask("open rw"), opened(ResultControlAccessTaken)) << "read-only closes free nothing";

  EXPECT_EQ(holder.ask("close"), "closed");
  EXPECT_EQ(other.ask("open rw"), opened(0));
  EXPECT_EQ(open(kReadWrite, refused), ResultControlAccessTaken);
  EXPECT_EQ(holder.ask("open r"), opened(0));
}

// The DI ports are set before the client opens, so its first "show" must list 0x5A then 0xC3 as
// "5AC3". The DO text is formatted from the host's current output with %02X.
TEST_F(FileObjectsTest, MappingsInTheClientShowTheBlockAndTheLivePorts) {
  auto admin = host_.admin();
  admin->set_di(address_, 0, 0x5A);
  admin->set_di(address_, 1, 0xC3);
  const std::string identity =
      "shown size=3624 product=2067 number=" + std::to_string(device_number_) + " di=";
  ClientProcess client(path_);
  ASSERT_EQ(client.ask("open rw"), opened(0));
  char dout[8];
  std::snprintf(dout, sizeof dout, "%02X", admin->do_output(address_, 0));
  EXPECT_EQ(client.ask("show"), identity + "5AC3 do=" + dout);

  // The second show reads port 1 as 0F and DO as A5 with no new open, so the mappings follow the
  // board live.
  admin->set_di(address_, 1, 0x0F);
  EXPECT_EQ(client.ask("do A5"), "did");
  EXPECT_EQ(admin->do_output(address_, 0), 0xA5u) << "the window is the board's, not a copy";
  EXPECT_EQ(client.ask("show"), identity + "5A0F do=A5");
}

// How a client's handle goes away.
enum class Leaving { Closes, IsKilled };

// One parameter of HandleLeavingTest: how the holder arms the board and how its handle then goes
// away.
struct QuietCase {
  const char* name;
  std::vector<std::string> enable;  // what the holder does: arm DI interrupts, start counting
  Leaving leaving;
};

// Makes gtest print a parameter by its name instead of its bytes.
void PrintTo(const QuietCase& test, std::ostream* out) { *out << test.name; }

// Snapshots of the DI interrupt of both channels, the status change of port 0
// and the pattern match of port 1; or control words written raw with bit 8,
// the status-change enable, the block enable and the falling edge set.
const std::vector<std::string> kSnapStarts{"snap 12", "snap 20", "snap 268", "snap 300", "count"};
const std::vector<std::string> kRawWords{"word 00030300", "count"};

class HandleLeavingTest : public FileObjectsTest, public ::testing::WithParamInterface<QuietCase> {
 protected:
  // Closes answers "closed" while the process lives on. IsKilled sends SIGKILL and reaps, so the
  // driver sees the handle go with the process.
  void leave(ClientProcess& client) {
    if (GetParam().leaving == Leaving::Closes) {
      EXPECT_EQ(client.ask("close"), "closed");
    } else {
      client.kill();
    }
  }
};

// Worked numbers: counting starts at 0xFFFFFFFF, so 5 pulses read 0xFFFFFFFA. After leaving, each
// word must equal its armed value with only kCtrlDiInterruptEnable cleared. The counters read 0,
// stay at 0 after 5 more pulses, and hold kCmdClear in their command register. The block may
// differ only in CntrState.
TEST_P(HandleLeavingTest, HolderLeavingClearsEveryDiInterruptEnableKeepsTheOtherBitsAndResetsTheCounters) {
  auto watch = observer();
  ASSERT_TRUE(watch);
  const DEVICE_SHARED_DATA& shared = block(*watch);
  const std::size_t counters = shared.CntrChannelCount;
  ASSERT_GT(counters, 0u);
  auto client = holder(GetParam().enable);
  pulse_counters(counters, kPulses);
  EXPECT_EQ(counter_values(*watch), std::vector<std::uint32_t>(counters, kCountStart - kPulses));
  const std::vector<std::uint32_t> armed = control_words(*watch);
  ASSERT_EQ(armed.size(), shared.DiPortCount);
  std::vector<std::uint32_t> quiet;
  for (const std::uint32_t word : armed) {
    EXPECT_NE(word & io::kCtrlDiInterruptEnable, 0u) << hex8(word);
    EXPECT_NE(word & ~io::kCtrlDiInterruptEnable, 0u) << "other bits to keep: " << hex8(word);
    quiet.push_back(word & ~io::kCtrlDiInterruptEnable);
  }
  DEVICE_SHARED_DATA expected_block;
  // The copy is taken from the live mapping, with each counter's state then zeroed, to match what
  // the block should hold after the holder leaves.
  std::memcpy(&expected_block, &shared, sizeof expected_block);
  for (std::size_t n = 0; n < counters; ++n) {
    EXPECT_NE(shared.CntrState[n].RunningSet, 0u);
    expected_block.CntrState[n] = {};
  }

  leave(*client);
  // Polled, because the close or kill is handled in the host after leave returns.
  EXPECT_TRUE(e2e::eventually([&] { return control_words(*watch) == quiet; }))
      << hex8(control_words(*watch)[0]) << " " << hex8(quiet[0]);
  EXPECT_EQ(counter_values(*watch), std::vector<std::uint32_t>(counters, 0u));
  pulse_counters(counters, kPulses);
  EXPECT_EQ(counter_values(*watch), std::vector<std::uint32_t>(counters, 0u)) << "the counters are stopped";
  for (std::size_t n = 0; n < counters; ++n)
    EXPECT_EQ(read_io_register(*watch, io::counter_block(n) + io::kCntCommand), io::kCmdClear);
  EXPECT_EQ(std::memcmp(&shared, &expected_block, sizeof expected_block), 0)
      << "only the counters' state changes in the block";

  std::unique_ptr<DeviceFile> next;
  EXPECT_EQ(open(kReadWrite, next), 0u) << "control is free again";
}

// Worked numbers: the holder's counting goes on across the reader's exit, so 10 pulses in all give
// 0xFFFFFFFF minus 10, which is 0xFFFFFFF5. The words and the block must be unchanged.
TEST_P(HandleLeavingTest, ReadOnlyHandleLeavingTouchesNoRegister) {
  auto watch = observer();
  ASSERT_TRUE(watch);
  const DEVICE_SHARED_DATA& shared = block(*watch);
  const std::size_t counters = shared.CntrChannelCount;
  auto client = holder(GetParam().enable);
  pulse_counters(counters, kPulses);
  const std::vector<std::uint32_t> armed = control_words(*watch);
  DEVICE_SHARED_DATA before;
  std::memcpy(&before, &shared, sizeof before);
  const std::size_t files = host_.admin()->counts().files;

  ClientProcess reader(path_);
  ASSERT_EQ(reader.ask("open r"), opened(0));
  ASSERT_TRUE(reader.ask("show").starts_with("shown size=3624"));
  leave(reader);
  // The file count returning to its earlier value shows the host has finished the reader's handle
  // before the registers are checked.
  EXPECT_TRUE(e2e::eventually([&] { return host_.admin()->counts().files == files; }));

  EXPECT_EQ(control_words(*watch), armed);
  pulse_counters(counters, kPulses);
  EXPECT_EQ(counter_values(*watch), std::vector<std::uint32_t>(counters, kCountStart - 2 * kPulses))
      << "the counters still count";
  EXPECT_EQ(std::memcmp(&shared, &before, sizeof before), 0);
}

// The observer is closed inside the block so that, once the board is stopped, only the holder's
// handle is left to go away.
TEST_P(HandleLeavingTest, HolderLeavingAfterTheBoardStoppedTouchesNoRegisterAndKeepsTheHostUp) {
  const std::size_t files = host_.admin()->counts().files;
  std::size_t counters = 0;
  std::vector<std::uint32_t> armed;
  auto client = holder(GetParam().enable);
  {
    auto watch = observer();
    ASSERT_TRUE(watch);
    counters = block(*watch).CntrChannelCount;
    pulse_counters(counters, kPulses);
    armed = control_words(*watch);
    host_.admin()->stop_board(address_);
  }
  leave(*client);
  EXPECT_TRUE(e2e::eventually([&] { return host_.admin()->counts().files == files; }));
  ASSERT_TRUE(host_.running()) << host_.log();

  // After the restart the words and the counter value (0xFFFFFFFA) are still those from before, so
  // the holder's leaving wrote nothing while the board was stopped.
  host_.admin()->restart_board(address_);
  auto watch = observer();
  ASSERT_TRUE(watch);
  EXPECT_EQ(control_words(*watch), armed);
  EXPECT_EQ(counter_values(*watch), std::vector<std::uint32_t>(counters, kCountStart - kPulses));
  std::unique_ptr<DeviceFile> next;
  EXPECT_EQ(open(kReadWrite, next), 0u);
}

// The four cases cross the two ways of arming with the two ways of leaving, and each is named by
// its QuietCase name.
INSTANTIATE_TEST_SUITE_P(, HandleLeavingTest,
                         ::testing::Values(QuietCase{"SnapStartsClosed", kSnapStarts, Leaving::Closes},
                                           QuietCase{"SnapStartsKilled", kSnapStarts, Leaving::IsKilled},
                                           QuietCase{"RawWordsClosed", kRawWords, Leaving::Closes},
                                           QuietCase{"RawWordsKilled", kRawWords, Leaving::IsKilled}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(FileObjectsTest, KilledHolderFreesControlAndItsMappings) {
  // A read-only open and close before the baseline, so the counts compared later start from after
  // one complete open and close.
  std::unique_ptr<DeviceFile> probe;
  ASSERT_EQ(open(kReadOnly, probe), 0u);
  probe.reset();
  auto admin = host_.admin();
  const khost::AdminCounts baseline = admin->counts();

  ClientProcess client(path_);
  ASSERT_EQ(client.ask("open r"), opened(0));
  ASSERT_EQ(client.ask("open rw"), opened(0));
  ASSERT_TRUE(client.ask("show").starts_with("shown size=3624"));
  std::size_t held = 0;
  // Adding the bool counts the handles whose owner is the client's process; two are expected, one
  // from each open.
  for (const khost::AdminHandle& handle : admin->handles()) held += handle.process_id == static_cast<std::uint32_t>(client.pid());
  EXPECT_EQ(held, 2u);
  EXPECT_EQ(admin->counts().files, baseline.files + 2);
  EXPECT_EQ(open(kReadWrite, probe), ResultControlAccessTaken);

  client.kill();
  EXPECT_TRUE(e2e::eventually([&] {
    const khost::AdminCounts now = admin->counts();
    return now.files == baseline.files && now.pool_allocations == baseline.pool_allocations;
  }));
  // No handles remain, since the probe was closed before the client started.
  EXPECT_TRUE(admin->handles().empty());
  ClientProcess second(path_);
  EXPECT_EQ(second.ask("open rw"), opened(0));
  EXPECT_TRUE(host_.running());
}

// A holder killed while three of its threads send requests on its handle
// without pause: whatever was in the driver when it died, its close comes
// after, so the board ends up quiet and control free.
TEST_F(FileObjectsTest, HolderKilledWhileItsThreadsSendRequestsLeavesTheBoardQuiet) {
  auto watch = observer();
  ASSERT_TRUE(watch);
  const DEVICE_SHARED_DATA& shared = block(*watch);
  const std::size_t counters = shared.CntrChannelCount;
  // Repeated rounds give the kill several chances to land while a request is inside the driver.
  for (int round = 0; round < 5; ++round) {
    auto client = holder(kSnapStarts);
    ASSERT_EQ(client->ask("hammer"), "hammering");
    client->kill();
    std::unique_ptr<DeviceFile> next;
    // Polled, because control is freed only when the host has handled the killed process's close.
    EXPECT_TRUE(e2e::eventually([&] { return open(kReadWrite, next) == 0; })) << "control is free again";
    // Control is released before the next round's holder opens read-write.
    next.reset();
    for (const std::uint32_t word : control_words(*watch))
      EXPECT_EQ(word & io::kCtrlDiInterruptEnable, 0u) << "round " << round << ": " << hex8(word);
    pulse_counters(counters, kPulses);
    EXPECT_EQ(counter_values(*watch), std::vector<std::uint32_t>(counters, 0u)) << "round " << round;
    // `shared` is this process's live mapping, so it shows the state after the kill.
    for (std::size_t n = 0; n < counters; ++n) EXPECT_EQ(shared.CntrState[n].RunningSet, 0u) << "round " << round;
  }
  EXPECT_TRUE(host_.running()) << host_.log();
}

// A process without control access gets read-only mappings: its write to the
// DO port through window 1 faults and the port keeps its value.
TEST_F(FileObjectsTest, ReadOnlyOpenCannotWriteThePortsThroughItsMapping) {
  auto admin = host_.admin();
  const std::uint32_t before = admin->do_output(address_, 0);
  // XOR with 0xFF flips all eight bits, so the value always differs from `before`; for example,
  // 0x00 becomes 0xFF.
  const std::uint32_t other = before ^ 0xFFu;
  ClientProcess reader(path_);
  ASSERT_EQ(reader.ask("open r"), opened(0));
  ASSERT_TRUE(reader.ask("show").starts_with("shown size=3624")) << "it still reads them";
  char value[8];
  std::snprintf(value, sizeof value, "%02X", other);
  // An empty answer means the client died on the write before it could answer, because ask returns
  // "" once the process is gone.
  EXPECT_EQ(reader.ask(std::string("do ") + value), "") << "the write through a read-only mapping faults";
  EXPECT_EQ(admin->do_output(address_, 0), before);
  EXPECT_TRUE(host_.running()) << host_.log();

  ClientProcess holder(path_);
  ASSERT_EQ(holder.ask("open rw"), opened(0));
  EXPECT_EQ(holder.ask(std::string("do ") + value), "did");
  EXPECT_EQ(admin->do_output(address_, 0), other) << "the control holder's mapping writes";
}

// The block of a removed board lives on while a process has it mapped; the
// kill of that process releases the mapping and with it the block.
TEST_F(FileObjectsTest, KilledClientReleasesItsMappingOfARemovedBoardsBlock) {
  auto admin = host_.admin();
  // The count before removal already includes the block's allocation; the kill must bring it down
  // by exactly one.
  const std::size_t pool = admin->counts().pool_allocations;
  ASSERT_GT(pool, 0u);
  ClientProcess client(path_);
  ASSERT_EQ(client.ask("open rw"), opened(0));
  ASSERT_TRUE(client.ask("show").starts_with("shown size=3624"));

  admin->surprise_remove_board(address_);
  EXPECT_EQ(admin->counts().pool_allocations, pool) << "the block stays while the client maps it";
  client.kill();
  EXPECT_TRUE(e2e::eventually([&] { return admin->counts().pool_allocations == pool - 1; }))
      << admin->counts().pool_allocations;
  // No files remain after the removal and the kill.
  EXPECT_EQ(admin->counts().files, 0u);
  EXPECT_TRUE(host_.running()) << host_.log();
}

}  // namespace
}  // namespace zyn
