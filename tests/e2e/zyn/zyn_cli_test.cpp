// zyn as a user runs it, against a kernel host it starts itself on a state
// directory of the test's own: each subcommand's main path, its --json output,
// and its failures with their messages and result codes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "json_check.h"
#include "zyn_process.h"

namespace zyn::cli_test {
namespace {

using Words = std::vector<std::string>;

// Joins the words after "zyn" with single spaces, only to name a command in failure messages.
// Words are not quoted, so {"di", "0"} shows as "zyn di 0" and an empty word shows as a double
// space.
std::string shown(const Words& words) {
  std::string text = "zyn";
  for (const std::string& word : words) text += " " + word;
  return text;
}

// Every line of --json output is one JSON document.
void expect_json_lines(const ZynRun& run, const Words& words) {
  // Splits stdout at newlines and checks each line on its own with is_json. A single document
  // spread over several lines therefore fails, and a last line without a newline is still read by
  // getline.
  std::istringstream lines(run.out);
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(is_json(line)) << shown(words) << " printed: " << line;
    ++count;
  }
  // A command that prints nothing would pass the loop with no check at all, so an empty --json
  // output fails here.
  EXPECT_GT(count, 0) << shown(words) << " printed nothing";
}

// Reads the whole file as one string. A file that cannot be opened yields no text rather than an
// error, so a caller's later find simply misses.
std::string contents_of(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each test gets a kernel host with one board, switch 3 at bus 1 slot 4, which the cases below use
// as device 0 or as "1:4". The expected messages show that this board has two DI ports, one DO
// port and two counters.
class ZynWithBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    const ZynRun started = zyn({"kernel", "start", "--board", "switch=3,bus=1,slot=4"});
    ASSERT_EQ(started.exit_status, 0) << started.out << started.err;
  }

  // Made with the fixture, so the state directory exists before SetUp starts the host in it; each
  // test gets its own.
  StateDirectory state_;
};

// A user outside the kernel host's group cannot enter its run folder (0750):
// zyn tells that user that a kernel host runs, that it is closed to them, and
// which group opens it, instead of saying that none runs.
TEST_F(ZynWithBoard, AUserWithoutAccessIsToldAKernelHostRunsAndWhichGroupOpensIt) {
  // Running zyn as another user needs effective uid 0; without it the test is skipped, not failed.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run zyn as another user (setpriv)";
  constexpr unsigned kOtherUser = 65534;
  // The state directory as an installation has it: open to all, its run folder to the group only.
  std::filesystem::permissions(state_.path(), std::filesystem::perms(0755));
  // Reads the mode and group of the run folder the host made. The stat result is not checked, so a
  // missing folder leaves a zeroed struct and the mode assertion below fails.
  const struct stat run = [&] {
    struct stat info{};
    ::stat((state_.path() / "run").c_str(), &info);
    return info;
  }();
  // Masks off the file-type bits but keeps setuid, setgid and sticky, so only exactly owner rwx,
  // group r-x, others none passes.
  ASSERT_EQ(run.st_mode & 07777, 0750u);
  // The folder's group id must differ from the number used for the other user.
  ASSERT_NE(run.st_gid, kOtherUser);
  // Three commands that all reach the host run as the other user, and each must be denied in the
  // same way.
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"list"}, std::vector<std::string>{"kernel", "status"},
        std::vector<std::string>{"info", "0"}}) {
    // Tags any failure in this round with the command's first word.
    SCOPED_TRACE(command.front());
    const ZynRun denied = zyn_as(kOtherUser, command);
    EXPECT_EQ(denied.exit_status, 1) << denied.out << denied.err;
    // The message must name the host's user and this state directory and point to a group change,
    // and must not claim that no host runs.
    EXPECT_NE(denied.err.find("a kernel host of user root runs"), std::string::npos) << denied.err;
    EXPECT_NE(denied.err.find("may not reach the one of " + state_.path().string()), std::string::npos) << denied.err;
    EXPECT_NE(denied.err.find("sudo usermod -aG"), std::string::npos) << denied.err;
    EXPECT_EQ(denied.err.find("no kernel host is running"), std::string::npos) << denied.err;
  }
}

// A document with a nested array, an exponent, an escape, literals and an empty object passes; a
// trailing comma, trailing text and an unterminated string each fail.
TEST(ZynJsonCheck, AcceptsDocumentsAndRefusesBrokenOnes) {
  EXPECT_TRUE(is_json(R"({"a":[1,-2.5e3,"x\n",true,null,{}]})"));
  EXPECT_FALSE(is_json(R"({"a":1,})"));
  EXPECT_FALSE(is_json(R"({"a":1} x)"));
  EXPECT_FALSE(is_json("\"unterminated"));
}

// The top-level help must contain each command name, and each command's --help must exit 0 and
// print "Usage". These are substring matches, so "do" is met by any longer word that contains it.
TEST(ZynHelp, EveryCommandExplainsItself) {
  StateDirectory state;
  const ZynRun top = zyn({"--help"});
  EXPECT_EQ(top.exit_status, 0);
  for (const char* command : {"list", "info", "di", "do", "watch", "counter", "prop", "user-area", "reset", "kernel",
                              "sim", "reg"}) {
    EXPECT_NE(top.out.find(command), std::string::npos) << "zyn --help does not mention " << command;
    const ZynRun help = zyn({command, "--help"});
    EXPECT_EQ(help.exit_status, 0) << command;
    EXPECT_NE(help.out.find("Usage"), std::string::npos) << command;
  }
  // prop's help must also list di-inverse-ports.
  EXPECT_NE(zyn({"prop", "--help"}).out.find("di-inverse-ports"), std::string::npos);
}

// Covers the host's life: status before start fails, a second start is refused, status lists both
// boards, and a second stop fails with the same no-host message.
TEST(ZynKernel, StartsReportsAndStopsTheKernelHost) {
  StateDirectory state;
  const ZynRun before = zyn({"kernel", "status"});
  EXPECT_NE(before.exit_status, 0);
  EXPECT_NE(before.err.find("no kernel host is running"), std::string::npos) << before.err;

  // Boards at slots 2 and 3 of bus 1 appear below as addresses 1:2.0 and 1:3.0.
  ASSERT_EQ(zyn({"kernel", "start", "--board", "switch=1,bus=1,slot=2", "--board", "switch=2,bus=1,slot=3"}).exit_status, 0);
  const ZynRun again = zyn({"kernel", "start"});
  EXPECT_NE(again.exit_status, 0);
  EXPECT_NE(again.err.find("already runs"), std::string::npos) << again.err;

  const ZynRun status = zyn({"kernel", "status", "--json"});
  ASSERT_EQ(status.exit_status, 0) << status.err;
  expect_json_lines(status, {"kernel", "status", "--json"});
  EXPECT_NE(status.out.find("\"running\":true"), std::string::npos) << status.out;
  EXPECT_NE(status.out.find("\"address\":\"1:2.0\""), std::string::npos) << status.out;
  EXPECT_NE(status.out.find("\"address\":\"1:3.0\""), std::string::npos) << status.out;

  EXPECT_EQ(zyn({"kernel", "stop"}).exit_status, 0);
  const ZynRun stopped = zyn({"kernel", "stop"});
  EXPECT_NE(stopped.exit_status, 0);
  EXPECT_NE(stopped.err.find("no kernel host is running"), std::string::npos) << stopped.err;
}

// A board description without a slot must fail, and the error must mention "slot".
TEST(ZynKernel, ABoardThatCannotBeDescribedIsRefusedWithTheHostsReason) {
  StateDirectory state;
  const ZynRun run = zyn({"kernel", "start", "--board", "switch=1,bus=1"});
  EXPECT_NE(run.exit_status, 0);
  EXPECT_NE(run.err.find("slot"), std::string::npos) << run.err;
}

// Main paths: each command succeeds, prints what it did, and prints JSON with --json.
struct MainPath {
  // Arguments after "zyn", without --json; the loop appends it for the second run.
  Words words;
  std::string readable;  // a piece of the readable output
};

// Cases run in order on the one board, so later ones read what earlier ones set. 0x5A from sim di
// is what di reads; DO port 0 is 0x81 after the write, and setting bit 1 gives 0x81 | 0x02 = 0x83,
// which readback and read-do then see. Each command runs twice, plain and with --json, so a case
// whose effect changes on a repeat would disturb the cases after it.
TEST_F(ZynWithBoard, EveryCommandsMainPathWorksAndItsJsonParses) {
  // board-id is checked both by name and by the number 9, and each must print "3", the switch the
  // fixture gave.
  const std::vector<MainPath> cases{
      {{"list"}, "TMQ-6608RX"},
      {{"info", "0"}, "board-version"},
      {{"sim", "di", "0", "0", "0x5A"}, "done"},
      {{"sim", "read-di", "0", "0"}, "0x5A"},
      {{"di", "0"}, "DI port 0: 0x5A"},
      {{"di", "0", "1", "1"}, "DI port 1"},
      {{"do", "0", "write", "0", "0x81"}, "DO port 0: 0x81"},
      {{"do", "0", "bit", "0", "1", "1"}, "DO port 0: 0x83"},
      {{"do", "0", "readback"}, "DO port 0: 0x83"},
      {{"sim", "read-do", "0", "0"}, "0x83"},
      {{"prop", "0", "get", "board-id"}, "3"},
      {{"prop", "0", "get", "9"}, "3"},
      {{"prop", "0", "set", "cntr-ec-gate-enabled", "1,0"}, "1 0"},
      {{"prop", "0", "get", "cntr-ec-gate-enabled"}, "1 0"},
      {{"user-area", "0", "write", "0x1234", "hello"}, "Wrote 5 bytes"},
      {{"user-area", "0", "read", "0x1234"}, "hello"},
      {{"reset", "0"}, "reset"},
      {{"counter", "0", "read"}, "counter 1"},
      {{"counter", "0", "reset", "0", "2"}, "reset"},
      {{"reg", "list", "SYSTEM/CurrentControlSet/Services/KORVEX"}, "Device000"},
      {{"reg", "show", "SYSTEM/CurrentControlSet/Services/KORVEX/Device000"}, "DriverName"},
      {{"reg", "export", "SYSTEM/CurrentControlSet/Services/KORVEX"}, "Zyn48io.DLL"},
      {{"kernel", "status"}, "switch 3"},
  };
  // ASSERT on the exit status ends the whole test at the first failing command, since later cases
  // depend on earlier state; the readable-output check is only an EXPECT.
  for (const MainPath& path : cases) {
    const ZynRun run = zyn(path.words);
    ASSERT_EQ(run.exit_status, 0) << shown(path.words) << "\n" << run.out << run.err;
    EXPECT_NE(run.out.find(path.readable), std::string::npos) << shown(path.words) << " printed:\n" << run.out;
    // Takes a copy, so path.words stays without --json for the messages.
    Words json = path.words;
    json.push_back("--json");
    const ZynRun json_run = zyn(json);
    ASSERT_EQ(json_run.exit_status, 0) << shown(json) << "\n" << json_run.err;
    expect_json_lines(json_run, json);
  }
}

// Failures: a non-zero status and a message that says what went wrong, with the
// result code's name and value where the library answered one.
struct Failure {
  Words words;
  // A piece of stderr, searched as a substring.
  std::string message;
};

// Each case must fail and print its message. The exit value is not pinned here;
// ExitStatusTellsFailuresFromUsageErrors does that.
TEST_F(ZynWithBoard, FailuresEndNonZeroWithAClearMessage) {
  // The messages show the board's limits: one DO port, bits 0 to 7, values 0 to 255, and at most
  // 28 bytes of user-area data.
  const std::vector<Failure> cases{
      {{"info", "7"}, "no board with device number 7 in the system database: ZYN_RESULT_DEVICE_NOT_FOUND (0xE0000015)"},
      {{"do", "0", "write", "1", "0x01"}, "the board has 1 ports, 0 to 0: ports 1 to 1 are not all there"},
      {{"do", "0", "bit", "0", "8", "1"}, "bit: a port has bits 0 to 7"},
      {{"do", "0", "write", "0", "0x100"}, "port value: '0x100' is not a number from 0 to 255"},
      {{"do", "0", "bit", "0", "1"}, "usage: do BOARD bit PORT BIT 0|1"},
      {{"di", "0", "1"}, "give both START and COUNT"},
      {{"prop", "0", "get", "no-such-property"}, "unknown property 'no-such-property'"},
      {{"prop", "0", "set", "board-id", "5"}, "ZYN_RESULT_PROPERTY_READ_ONLY (0xE000000B)"},
      {{"prop", "0", "set", "cntr-ec-clk-polarity", "1,2"}, "ZYN_RESULT_VALUE_NOT_ALLOWED (0xE000000E)"},
      {{"prop", "0", "get", "4711", "--object", "dio"}, "ZYN_RESULT_PROPERTY_NOT_SUPPORTED (0xE000000A)"},
      {{"user-area", "0", "write", "1", "this text is longer than the user area"}, "at most 28 bytes"},
      {{"counter", "0", "frequency", "2", "--readings", "1"}, "ZYN_RESULT_OUT_OF_RANGE (0xE0000001)"},
      {{"counter", "0", "count", "0", "--hz", "100"}, "--hz sets a timer pulse"},
      {{"watch", "0", "no-such-event:1"}, "unknown event 'no-such-event:1'"},
      {{"sim", "di", "0", "0", "256"}, "sim di: '256' is not a number from 0 to 255"},
      {{"sim", "di", "9", "0", "1"}, "no board with device number 9"},
      {{"reg", "show", "SYSTEM/NoSuchKey"}, "no key SYSTEM/NoSuchKey"},
      {{"kernel", "board", "restart", "5"}, "no board with device number 5"},
      {{"do", "0", "toggle"}, "ACTION: toggle not in"},
  };
  // EXPECT lets every case run even after one fails. None of these cases succeed, so they leave no
  // state for the cases after them.
  for (const Failure& failure : cases) {
    const ZynRun run = zyn(failure.words);
    EXPECT_NE(run.exit_status, 0) << shown(failure.words) << " succeeded:\n" << run.out;
    EXPECT_NE(run.err.find(failure.message), std::string::npos)
        << shown(failure.words) << " said:\n" << run.err << "instead of: " << failure.message;
  }
}

// The exit status tells a failure of the board or the kernel host (1) from a
// command line zyn cannot act on (2); the message names the cause.
struct ExitCase {
  Words words;
  // 0 for success, 1 for a failure of the board or host, 2 for a command line zyn cannot act on.
  int status;
  std::string message;  // a piece of stderr
};

// The write first puts data in the user area, so the failing read of tag 0x4321 concerns only that
// tag.
TEST_F(ZynWithBoard, ExitStatusTellsFailuresFromUsageErrors) {
  ASSERT_EQ(zyn({"user-area", "0", "write", "0x1234", "hello"}).exit_status, 0);
  // Successful cases carry the message "", which find locates at 0, so for them only the status
  // counts. The last case exits 1 because the fixture's host already runs.
  const std::vector<ExitCase> cases{
      {{"list"}, 0, ""},
      {{"--help"}, 0, ""},
      {{"info", "--help"}, 0, ""},
      {{}, 2, "subcommand"},
      {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
      {{"info"}, 2, "BOARD is required"},
      {{"info", "0", "--no-such-option"}, 2, "--no-such-option"},
      {{"info", "x1"}, 2, "'x1' names no board: give a device number (0) or a bus:slot (1:4)"},
      {{"info", "1:99"}, 2, "'1:99' names no board"},
      {{"kernel", "board", "restart", "one"}, 2, "'one' names no board"},
      {{"info", "7"}, 1, "no board with device number 7 in the system database"},
      {{"info", "2:9"}, 1, "no board at bus 2 slot 9 in the system database"},
      {{"do", "0", "write", "0", "0x100"}, 2, "port value: '0x100' is not a number from 0 to 255"},
      {{"do", "0", "write", "1", "0x01"}, 2, "ports 1 to 1 are not all there"},
      {{"di", "0", "5", "1"}, 2, "the board has 2 ports, 0 to 1: ports 5 to 5 are not all there"},
      {{"di", "0", "1", "2"}, 2, "ports 1 to 2 are not all there"},
      {{"di", "0", "0", "0"}, 2, "give at least one port"},
      {{"watch", "0", "di-interrupt:0", "--count", "-1"}, 2, "'-1' is not a whole number 0 or more"},
      {{"watch", "0", "di-interrupt:0", "--timeout", "-1"}, 2, "--timeout"},
      {{"kernel", "stop", "--timeout", "-5"}, 2, "'-5' is not a whole number"},
      {{"firmware", "download", "0", "fw.bin", "--block-timeout", "-1"}, 2, "'-1' is not a whole number"},
      {{"firmware", "info", "/no/such/file.bin"}, 1, "cannot open /no/such/file.bin"},
      {{"firmware", "pack"}, 2, "PAYLOAD is required"},
      {{"prop", "0", "set", "diint-trig-edge", "2"}, 2, "diint-trig-edge takes 16 values (one per channel); 1 given"},
      {{"prop", "0", "set", "di-inverse-ports", "1"}, 2, "di-inverse-ports takes 2 values (one per port); 1 given"},
      {{"settings", "9"}, 1, "no board with device number 9"},
      {{"settings", "0", "--no-such-option"}, 2, "--no-such-option"},
      {{"reg", "show"}, 2, "PATH is required"},
      {{"sim", "fault", "0", "no-such-fault"}, 1, "unknown fault 'no-such-fault'"},
      {{"prop", "0", "get", "26"}, 2,
       "property 26 is answered by dio (channel-number-max) and counter (cntr-channel-number-max): say which with "
       "--object"},
      {{"prop", "0", "get", "26", "--object", "counter"}, 0, ""},
      {{"prop", "0", "get", "124"}, 0, ""},
      {{"prop", "0", "get", "4711"}, 2, "property 4711 is not in zyn's catalog"},
      {{"prop", "0", "set", "do-port-init-state", "1"}, 2, "do-port-init-state exists only as a stored setting"},
      {{"prop", "0", "get", "do-port-init-state"}, 2, "give --stored"},
      {{"prop", "0", "get", "do-port-init-state", "--stored"}, 0, ""},
      {{"prop", "0", "set", "description", "Rig"}, 2, "description is written to its stored copy only"},
      {{"prop", "0", "set", "board-id", "5"}, 1, "ZYN_RESULT_PROPERTY_READ_ONLY (0xE000000B)"},
      {{"watch", "0", "9999"}, 2, "event 9999 is none of the board's events: property-changed (2), di-interrupt:K"},
      {{"watch", "0", "di-interrupt:12"}, 2, "di-interrupt number: '12' is not a number from 0 to 11"},
      {{"watch", "0", "di-interrupt:0", "--snapshot", "0,40", "--count", "1"}, 1,
       "board 0: the snapshot of DI ports 0..39 is past the board's"},
      {{"counter", "0", "read", "2"}, 1, "board 0: counter 2 is past the board's 2 counters (0..1)"},
      {{"counter", "0", "count", "2", "--readings", "1"}, 1, "board 0: counter 2 is past the board's 2 counters (0..1)"},
      {{"counter", "0", "read", "1", "2"}, 1, "board 0: counters 1..2 are past the board's 2 counters (0..1)"},
      {{"user-area", "0", "read", "0x4321"}, 1, "board 0: the user area holds no data with tag 0x00004321"},
      {{"kernel", "start"}, 1, "already runs"},
  };
  for (const ExitCase& c : cases) {
    const ZynRun run = zyn(c.words);
    EXPECT_EQ(run.exit_status, c.status) << shown(c.words) << "\n" << run.out << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos)
        << shown(c.words) << " said:\n" << run.err << "instead of: " << c.message;
    // A failure must print something, and its message must appear exactly once. find and rfind
    // returning the same position means there is no second copy.
    if (c.status != 0) {
      EXPECT_FALSE(run.err.empty()) << shown(c.words) << " failed without a word";
      EXPECT_EQ(run.err.find(c.message), run.err.rfind(c.message)) << shown(c.words) << " said it twice:\n" << run.err;
    }
  }
}

// With --json, an error goes to stdout as one JSON object with an error member, and stderr stays
// empty. Library failures carry their result name and value; usage errors carry exit_status 2.
TEST_F(ZynWithBoard, FailuresWithJsonPrintOneJsonObjectWithTheError) {
  const std::vector<std::pair<Words, std::string>> cases{
      {{"info", "7", "--json"}, R"("result":"ZYN_RESULT_DEVICE_NOT_FOUND","value":"0xE0000015")"},
      {{"prop", "0", "get", "no-such-property", "--json"}, R"("exit_status":2)"},
      {{"do", "0", "toggle", "--json"}, R"("exit_status":2)"},
      {{"settings", "9", "--json"}, R"("result":"ZYN_RESULT_DEVICE_NOT_FOUND")"},
      {{"watch", "0", "di-interrupt:0", "--count", "-1", "--json"}, R"("exit_status":2)"},
  };
  for (const auto& [words, piece] : cases) {
    const ZynRun run = zyn(words);
    EXPECT_NE(run.exit_status, 0) << shown(words);
    expect_json_lines(run, words);
    EXPECT_NE(run.out.find(R"({"error":{"message":)"), std::string::npos) << shown(words) << ": " << run.out;
    EXPECT_NE(run.out.find(piece), std::string::npos) << shown(words) << ": " << run.out;
    EXPECT_EQ(run.err, "") << shown(words) << " told its error a second time";
  }
}

// Every command that takes a board takes its device number or its bus:slot.
TEST_F(ZynWithBoard, EveryBoardCommandTakesTheBoardsBusAndSlot) {
  // Each command names the fixture's board by its bus:slot, 1:4, instead of by device number.
  const std::vector<Words> commands{
      {"info", "1:4"},
      {"di", "1:4"},
      {"do", "1:4", "readback"},
      {"prop", "1:4", "get", "board-id"},
      {"counter", "1:4", "read"},
      {"counter", "1:4", "reset", "0"},
      {"user-area", "1:4", "write", "1", "x"},
      {"reset", "1:4"},
      {"sim", "di", "1:4", "0", "0x11"},
      {"kernel", "board", "restart", "1:4"},
  };
  for (const Words& words : commands) {
    Words json = words;
    json.push_back("--json");
    const ZynRun run = zyn(json);
    EXPECT_EQ(run.exit_status, 0) << shown(json) << "\n" << run.err;
    // Output from sim and kernel need not carry the device number; every other command must report
    // device 0.
    if (words[0] != "sim" && words[0] != "kernel") {
      EXPECT_NE(run.out.find(R"("device":0)"), std::string::npos) << shown(json) << " printed:\n" << run.out;
    }
  }
  // The full address 1:4.0, with its function, must give the same output as device number 0.
  EXPECT_EQ(zyn({"prop", "1:4.0", "get", "board-id"}).out, zyn({"prop", "0", "get", "board-id"}).out);
}

// The watch writes to a file in the state directory. The test waits for "armed" before writing, so
// the write cannot happen before the watch is ready.
TEST_F(ZynWithBoard, WatchReportsThePropertyChangedEventOfAWriteWithNotify) {
  BackgroundZyn watch({"watch", "0", "property-changed", "--count", "1", "--timeout", "120", "--json"},
                      state_.path() / "watch.out");
  ASSERT_TRUE(eventually([&] { return watch.output().find("armed") != std::string::npos; })) << watch.output();
  // The watch holds no control of the board: a write with notify from another zyn goes through.
  const ZynRun written = zyn({"prop", "0", "set", "cntr-ec-gate-enabled", "1,0", "--notify"});
  ASSERT_EQ(written.exit_status, 0) << written.err;
  // With --count 1, the watch must exit 0 once the one property-changed event has come.
  ASSERT_EQ(watch.end(false), 0) << watch.output();
  EXPECT_NE(watch.output().find(R"("event":"property-changed","id":2)"), std::string::npos) << watch.output();
}

// Stopping the host leaves this test with none; each board command and kernel status must then
// fail with the no-host message.
TEST_F(ZynWithBoard, BoardCommandsSayWhenNoKernelHostIsRunning) {
  ASSERT_EQ(zyn({"kernel", "stop"}).exit_status, 0);
  for (const Words& words : std::vector<Words>{{"list"}, {"info", "0"}, {"di", "0"}, {"do", "0", "write", "0", "1"},
                                                {"sim", "di", "0", "0", "1"}, {"kernel", "status"}}) {
    const ZynRun run = zyn(words);
    EXPECT_NE(run.exit_status, 0) << shown(words);
    EXPECT_NE(run.err.find("no kernel host is running"), std::string::npos) << shown(words) << " said:\n" << run.err;
  }
}

// The path runs through a regular file, so it cannot be made a directory, and the expected reason
// is the system's "Not a directory" text.
TEST(ZynWithoutState, AStateDirectoryThatCannotBeMadeIsNamedWithTheReason) {
  StateDirectory state;
  std::ofstream(state.path() / "a-file") << "in the way";
  ::setenv("ZYN_ROOT", (state.path() / "a-file" / "zyn").c_str(), 1);
  // ZYN_ROOT is restored right after this one run and before any check, so a failing EXPECT cannot
  // leave the bad path set.
  const ZynRun run = zyn({"kernel", "start"});
  ::setenv("ZYN_ROOT", state.path().c_str(), 1);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("cannot use the state directory " + (state.path() / "a-file" / "zyn").string() +
                         ": Not a directory"),
            std::string::npos)
      << run.err;
}

// With a fresh state directory and no host ever started, list must fail by naming the missing
// system database and the command that creates it.
TEST(ZynWithoutState, BoardCommandsSayThatNoBoardWasEverBroughtUp) {
  StateDirectory state;
  const ZynRun run = zyn({"list"});
  EXPECT_NE(run.exit_status, 0);
  EXPECT_NE(run.err.find("no system database"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("zyn kernel start"), std::string::npos) << run.err;
}

// A watch holds control of the board: changes from another zyn are refused,
// reads still work, and the watch reports the event with its snapshot.
TEST_F(ZynWithBoard, WatchReportsTheEventWhileOthersGetReadOnlyAccess) {
  // DI ports 0 and 1 are set to 0x3C and 0x81. The watch's snapshot of ports 0..1 (START,COUNT
  // "0,2", read the same way as the "0,40" case's "ports 0..39") therefore reads [60,129] in
  // decimal.
  ASSERT_EQ(zyn({"sim", "di", "0", "0", "0x3C"}).exit_status, 0);
  ASSERT_EQ(zyn({"sim", "di", "0", "1", "0x81"}).exit_status, 0);
  BackgroundZyn watch({"watch", "0", "di-interrupt:0", "--snapshot", "0,2", "--count", "1", "--timeout", "120",
                       "--json"},
                      state_.path() / "watch.out");
  ASSERT_TRUE(eventually([&] { return watch.output().find("armed") != std::string::npos; })) << watch.output();

  // While the watch holds control, another zyn's write is refused with the control-taken result,
  // but a DI read still exits 0.
  const ZynRun refused = zyn({"do", "0", "write", "0", "0x01"});
  EXPECT_NE(refused.exit_status, 0);
  EXPECT_NE(refused.err.find("another process controls the board"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("ZYN_RESULT_CONTROL_ACCESS_TAKEN (0xE0000010)"), std::string::npos) << refused.err;
  EXPECT_EQ(zyn({"di", "0"}).exit_status, 0);

  // A pulse on DI channel 0 raises di-interrupt:0. The expected line fixes the id, snapshot,
  // status, count and occurrences in that order.
  ASSERT_EQ(zyn({"sim", "pulse-di", "0", "0", "0", "1"}).exit_status, 0);
  ASSERT_EQ(watch.end(false), 0) << watch.output();
  const std::string output = watch.output();
  EXPECT_NE(output.find(R"("event":"di-interrupt:0","id":12,"snapshot":[60,129],"status":1,"count":1,)"
                        R"("occurrences":1})"),
            std::string::npos)
      << output;
  // Every line the watch printed must parse, not only the event line.
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) EXPECT_TRUE(is_json(line)) << line;
}

// After end(true) the watch must exit 0 and give up control, which shows when another zyn's DO
// write then succeeds.
TEST_F(ZynWithBoard, WatchEndsOnCtrlCAndGivesTheBoardBack) {
  BackgroundZyn watch({"watch", "0", "status-change:0"}, state_.path() / "watch.out");
  ASSERT_TRUE(eventually([&] { return watch.output().find("Watching") != std::string::npos; })) << watch.output();
  EXPECT_EQ(watch.end(true), 0) << watch.output();
  EXPECT_EQ(zyn({"do", "0", "write", "0", "0x01"}).exit_status, 0);
}

TEST_F(ZynWithBoard, WatchWithCountFailsWhenTheEventsDoNotArrive) {
  // Nothing drives DI channel 1, so after 0.2 seconds the watch fails and says how many of the
  // counted events came.
  const ZynRun run = zyn({"watch", "0", "di-interrupt:1", "--count", "1", "--timeout", "0.2"});
  EXPECT_NE(run.exit_status, 0);
  EXPECT_NE(run.err.find("0 of 1 events arrived"), std::string::npos) << run.err;
}

// Counter 0's timer pulse at a chosen frequency, measured on counter 1 wired to it.
TEST_F(ZynWithBoard, CounterMeasuresTheTimerPulseOfAnotherCounter) {
  // Connects counter 0 to counter 1 on board 0 in the simulator.
  ASSERT_EQ(zyn({"sim", "wire", "0", "0", "1"}).exit_status, 0);
  // Counter 1 measures frequency with counter 0 as a 2000 Hz timer, taking three readings 0.3 s
  // apart. The JSON must report exactly 2000 for channel 1.
  const Words words{"counter", "0",        "frequency", "1",   "--timer", "0",         "--hz",
                    "2000",    "--every", "0.3",       "--readings", "3", "--json"};
  const ZynRun run = zyn(words);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  expect_json_lines(run, words);
  EXPECT_NE(run.out.find(R"("channels":[{"channel":1,"hz":2000}])"), std::string::npos) << run.out;
}

TEST_F(ZynWithBoard, CounterCountsPulsesFromTheSimulator) {
  // Counts on counter 0 in the background for up to 120 s. The test waits for the first "counter
  // 0:" line so counting has begun before any pulse is sent, and ends the command with end(true).
  BackgroundZyn counting({"counter", "0", "count", "0", "--every", "0.2", "--for", "120"}, state_.path() / "count.out");
  ASSERT_TRUE(eventually([&] { return counting.output().find("counter 0:") != std::string::npos; }))
      << counting.output();
  // After 25 simulated pulses on counter 0, a separate read must at some point print exactly
  // "counter 0: 25".
  ASSERT_EQ(zyn({"sim", "pulses", "0", "0", "25"}).exit_status, 0);
  // Another zyn reads the counts while the first holds the board.
  EXPECT_TRUE(eventually([&] { return zyn({"counter", "0", "read", "0"}).out == "counter 0: 25\n"; }));
  EXPECT_EQ(counting.end(true), 0) << counting.output();
}

// A --stored write changes only the stored copy. The live gate value stays "0 0" until the board
// restarts; after that the board shows "1 1" and the stored description.
TEST_F(ZynWithBoard, AStoredSettingSurvivesARestartOfTheBoard) {
  ASSERT_EQ(zyn({"prop", "0", "set", "description", "Line 3 rig", "--stored"}).exit_status, 0);
  ASSERT_EQ(zyn({"prop", "0", "set", "cntr-ec-gate-enabled", "1,1", "--stored"}).exit_status, 0);
  EXPECT_EQ(zyn({"prop", "0", "get", "cntr-ec-gate-enabled"}).out, "cntr-ec-gate-enabled [292]: 0 0\n");
  ASSERT_EQ(zyn({"kernel", "board", "restart", "0"}).exit_status, 0);
  EXPECT_EQ(zyn({"prop", "0", "get", "description"}).out, "description [2]: Line 3 rig\n");
  EXPECT_EQ(zyn({"prop", "0", "get", "cntr-ec-gate-enabled"}).out, "cntr-ec-gate-enabled [292]: 1 1\n");
}

// What `prop get` prints, `prop set` takes back, for every property a user
// may write (to the board, or to its stored copy), and the value is the same after.
TEST_F(ZynWithBoard, EveryWritablePropertyTakesBackWhatGetPrints) {
  // ZYN_CATALOG_FILE is a path set at build time. Each line is split on '|'; only "property" lines
  // with at least six fields whose sixth field is not "read" are tested.
  std::ifstream catalog(ZYN_CATALOG_FILE);
  ASSERT_TRUE(catalog) << ZYN_CATALOG_FILE;
  int checked = 0;
  for (std::string line; std::getline(catalog, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '|');) fields.push_back(cell);
    if (fields.size() < 6 || fields[0] != "property" || fields[5] == "read") continue;
    const std::string& name = fields[1];
    // A sixth field of "write" means a live write; any other value means the stored copy, so get
    // and set both take --stored.
    const bool stored = fields[5] != "write";
    Words get{"prop", "0", "get", name};
    if (stored) get.push_back("--stored");
    if (stored) {
      // A stored setting first needs a value of its own: the board's, where it has one.
      const ZynRun current = zyn({"prop", "0", "get", name});
      if (current.exit_status == 0) {
        // Copies the board's current value into the stored copy. The set's exit status is ignored,
        // and a property the board cannot read is simply left alone here.
        const std::string text = current.out.substr(current.out.find(": ") + 2);
        zyn({"prop", "0", "set", name, text.substr(0, text.size() - 1), "--stored"});
      }
    }
    // An unreadable property counts as a failure, and the loop goes on to the next line.
    const ZynRun before = zyn(get);
    if (before.exit_status != 0) {
      ADD_FAILURE() << shown(get) << ": " << before.err;
      continue;
    }
    // Takes the text after the first ": " and drops the last character, the newline. For example,
    // "cntr-ec-gate-enabled [292]: 1 0\n" gives "1 0".
    const std::string printed = before.out.substr(before.out.find(": ") + 2);
    Words set{"prop", "0", "set", name, printed.substr(0, printed.size() - 1)};
    if (stored) set.push_back("--stored");
    const ZynRun written = zyn(set);
    EXPECT_EQ(written.exit_status, 0) << shown(set) << ": " << written.err;
    // After the set, the get must print exactly what it printed before, name and number included.
    EXPECT_EQ(zyn(get).out, before.out) << shown(set);
    ++checked;
  }
  // More than 10 properties must be checked, so a catalog that yields few or no writable lines
  // fails.
  EXPECT_GT(checked, 10) << "the catalog's writable properties were found";
}

// A stopped board keeps its device number: every command that names boards
// finds it, and zyn list shows it stopped with the command that restarts it.
TEST_F(ZynWithBoard, AStoppedBoardKeepsItsDeviceNumberEverywhere) {
  // A second board, switch 5 at bus 2 slot 1, becomes device 1. Stopping device 0 must keep its
  // number 0 in list and in status.
  ASSERT_EQ(zyn({"kernel", "board", "add", "switch=5,bus=2,slot=1"}).exit_status, 0);
  ASSERT_EQ(zyn({"kernel", "board", "stop", "0"}).exit_status, 0);
  const ZynRun run = zyn({"list", "--json"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.out.find(R"("device":0,"state":"stopped","location":"1:4")"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(R"("device":1,"model":"TMQ-6608RX","switch":5)"), std::string::npos) << run.out;
  const ZynRun text = zyn({"list"});
  EXPECT_NE(text.out.find("stopped (zyn kernel board restart 0 starts it again)"), std::string::npos) << text.out;
  const ZynRun status = zyn({"kernel", "status", "--json"});
  EXPECT_NE(status.out.find(R"("address":"1:4.0","switch":3,"device":0,"state":"stopped")"), std::string::npos)
      << status.out;
  // The simulator still reaches the stopped board by number. The 0x11 it sets on DI port 0 is read
  // back after the restart.
  EXPECT_EQ(zyn({"sim", "di", "0", "0", "0x11"}).exit_status, 0) << "the simulator names it by number too";
  const ZynRun restart = zyn({"kernel", "board", "restart", "0"});
  ASSERT_EQ(restart.exit_status, 0) << restart.err;
  EXPECT_NE(zyn({"di", "0", "0", "1"}).out.find("DI port 0: 0x11"), std::string::npos);
  ASSERT_EQ(zyn({"kernel", "board", "stop", "0"}).exit_status, 0);
  // Stopping an already stopped board exits 1.
  EXPECT_EQ(zyn({"kernel", "board", "stop", "0"}).exit_status, 1) << "stopping it twice is refused";
  // Restarting by bus:slot leaves board 0 running when the test ends.
  EXPECT_EQ(zyn({"kernel", "board", "restart", "1:4"}).exit_status, 0);
}

// A board that does not start is named with the reason in words, the command
// fails, and the kernel host's log keeps it, at start-up and at run time.
TEST_F(ZynWithBoard, ABoardThatDoesNotStartIsNamedWithItsReason) {
  // Adding a board that reuses switch 3, already held by board 0 at 1:4.0, must exit 1 and name
  // both addresses; kernel status then lists it as failed.
  const ZynRun added = zyn({"kernel", "board", "add", "switch=3,bus=2,slot=1"});
  EXPECT_EQ(added.exit_status, 1);
  const std::string reason = "board 2:1.0 did not start: switch number 3 is already used by board 0 at 1:4.0";
  EXPECT_NE(added.err.find(reason), std::string::npos) << added.err;
  const ZynRun status = zyn({"kernel", "status"});
  EXPECT_NE(status.out.find("failed  did not start: switch number 3"), std::string::npos) << status.out;
  // The host is stopped before its log is read. The log is found by file name anywhere under the
  // state directory, and if there are several matches the last one wins.
  ASSERT_EQ(zyn({"kernel", "stop"}).exit_status, 0);
  std::string log;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(state_.path()))
    if (entry.path().filename() == "zyn-kernel.log") log = contents_of(entry.path());
  EXPECT_NE(log.find(reason), std::string::npos) << log;

  // Two boards with the same switch at start-up: start exits 1, names the second board as the one
  // that did not start, and says that `zyn kernel stop` stops the host that does run.
  const ZynRun started =
      zyn({"kernel", "start", "--board", "switch=1,bus=1,slot=4", "--board", "switch=1,bus=1,slot=5"});
  EXPECT_EQ(started.exit_status, 1) << started.out;
  EXPECT_NE(started.err.find("board 1:5.0 did not start: switch number 1 is already used by board"),
            std::string::npos)
      << started.err;
  EXPECT_NE(started.err.find("`zyn kernel stop` stops it"), std::string::npos) << started.err;
  EXPECT_EQ(zyn({"kernel", "stop"}).exit_status, 0);
}

}  // namespace
}  // namespace zyn::cli_test
