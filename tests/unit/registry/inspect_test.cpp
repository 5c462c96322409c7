// The inspection views and the zyn-reg command that prints them.
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform/registry/inspect.h"
#include "registry_fixture.h"

namespace zyn::reg::test {
namespace {

// Each test starts with a KORVEX service key holding two keys. Device000 has one value of each
// shape the views format, and MapEntry has a text value without a terminator and an empty default
// value.
class InspectTest : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    const auto device = create(u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KORVEX\\Device000");
    Bytes edges(16);
    // The edge bytes run from 00 to 0f so the byte views show both order and two-digit hex.
    for (std::size_t i = 0; i < edges.size(); ++i) edges[i] = static_cast<std::byte>(i);
    ASSERT_EQ(db_->set_value(device, u"DriverName", kText, text_data(u"Zyn48io.DLL")), nt::kSuccess);
    ASSERT_EQ(db_->set_value(device, u"ProductID", kNumber, number_data(0xA1)), nt::kSuccess);
    ASSERT_EQ(db_->set_value(device, u"DiintTrigEdge", kBytes, edges), nt::kSuccess);
    // A quote and a newline test escaping; the views print them as backslash-quote and \x0a.
    ASSERT_EQ(db_->set_value(device, u"DeviceDesc", kText, text_data(u"Say \"hi\"\n")), nt::kSuccess);
    // These are two bytes under the number type. The views print them raw with the type's number,
    // as type 4 or hex(4), rather than as a number.
    ASSERT_EQ(db_->set_value(device, u"Odd", kNumber, Bytes{std::byte{1}, std::byte{2}}), nt::kSuccess);
    const auto map = create(u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KORVEX\\MapEntry");
    auto link = text_data(u"\\\\.\\ZYN#0");
    link.resize(link.size() - 2);  // stored without its terminating zero
    ASSERT_EQ(db_->set_value(map, u"0", kText, link), nt::kSuccess);
    // An empty name is the key's default value, shown as (default) and exported as @.
    ASSERT_EQ(db_->set_value(map, u"", kBytes, Bytes{}), nt::kSuccess);
  }

  struct Output {
    int code;
    std::string out;
    std::string err;
  };
  // Captures the view's return code and both streams; a view returns 0 on success and 1 on a
  // missing or malformed path.
  template <class View>
  Output run(View view, std::string_view path) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = view(*db_, path, out, err);
    return {code, out.str(), err.str()};
  }
};

// The relative form, the slash-separated lower-case form with a trailing slash, the kernel form
// and the HKEY_LOCAL_MACHINE form all name the same key. An empty path names the machine root.
TEST_F(InspectTest, ListsSubkeysForEveryFormOfPath) {
  for (auto path : {"SYSTEM\\CurrentControlSet\\Services\\KORVEX", "system/currentcontrolset/services/korvex/",
                    "\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KORVEX",
                    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KORVEX"}) {
    const auto result = run(list_keys, path);
    EXPECT_EQ(result.code, 0) << path;
    EXPECT_EQ(result.out, "Device000\nMapEntry\n") << path;
  }
  EXPECT_EQ(run(list_keys, "").out, "SYSTEM\n");
}

TEST_F(InspectTest, ShowsTextNumbersAndBytes) {
  const auto result = run(show_values, "SYSTEM\\CurrentControlSet\\Services\\KORVEX\\Device000");
  EXPECT_EQ(result.code, 0);
  // The name column is the longest name plus two spaces: 13 + 2 = 15 here for DiintTrigEdge, and 9
  // + 2 = 11 for (default) below. The type column is eight wide.
  EXPECT_EQ(result.out,
            "DriverName     text    \"Zyn48io.DLL\"\n"
            "ProductID      number  161 (0x000000a1)\n"
            "DiintTrigEdge  bytes   00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f\n"
            "DeviceDesc     text    \"Say \\\"hi\\\"\\x0a\"\n"
            "Odd            type 4  01 02\n");
  EXPECT_EQ(run(show_values, "SYSTEM\\CurrentControlSet\\Services\\KORVEX\\MapEntry").out,
            "0          text    \"\\\\\\\\.\\\\ZYN#0\"\n"
            "(default)  bytes   \n");
}

TEST_F(InspectTest, ExportsASubtreeAsRegistryFileText) {
  const auto result = run(export_tree, "SYSTEM\\CurrentControlSet\\Services\\KORVEX");
  EXPECT_EQ(result.code, 0);
  // Each key is written as a bracketed header with the HKEY_LOCAL_MACHINE prefix, then its values,
  // then a blank line, with parents before children. KORVEX has no values, so its header is
  // followed directly by the blank line.
  EXPECT_EQ(result.out,
            "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KORVEX]\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KORVEX\\Device000]\n"
            "\"DriverName\"=\"Zyn48io.DLL\"\n"
            "\"ProductID\"=dword:000000a1\n"
            "\"DiintTrigEdge\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f\n"
            "\"DeviceDesc\"=\"Say \\\"hi\\\"\\x0a\"\n"
            "\"Odd\"=hex(4):01,02\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KORVEX\\MapEntry]\n"
            "\"0\"=\"\\\\\\\\.\\\\ZYN#0\"\n"
            "@=hex:\n"
            "\n");
}

TEST_F(InspectTest, WrapsLongByteValues) {
  const auto key = create(u"\\REGISTRY\\MACHINE\\Long");
  ASSERT_EQ(db_->set_value(key, u"Counters", kBytes, Bytes(30, std::byte{0xFF})), nt::kSuccess);
  const auto result = run(export_tree, "Long");
  // The 30 bytes break after the 24th with a trailing comma and backslash, and the other 6 go on
  // an indented line.
  EXPECT_EQ(result.out,
            "[HKEY_LOCAL_MACHINE\\Long]\n"
            "\"Counters\"=hex:ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,ff,\\\n"
            "  ff,ff,ff,ff,ff,ff\n"
            "\n");
}

// Every view reports a missing key and a doubled separator the same way: code 1, nothing on stdout
// and one line on stderr.
TEST_F(InspectTest, ReportsMissingAndMalformedPaths) {
  struct Case {
    std::string_view path;
    std::string err;
  };
  for (const auto& c : {Case{"SYSTEM\\Nothing", "no key SYSTEM\\Nothing\n"},
                        Case{"SYSTEM\\\\Double", "malformed key path: SYSTEM\\\\Double\n"}}) {
    for (auto view : {list_keys, show_values, export_tree}) {
      const auto result = run(view, c.path);
      EXPECT_EQ(result.code, 1) << c.path;
      EXPECT_EQ(result.out, "") << c.path;
      EXPECT_EQ(result.err, c.err) << c.path;
    }
  }
}

// Collects lines until the output ends, putting back the newline that line() strips.
std::string all_output(ChildProcess& command) {
  std::string out;
  while (auto line = command.line()) out += *line + "\n";
  return out;
}

// The command runs as a separate process pointed at the fixture's directory by --root, so it sees
// only what reached the database there.
TEST_F(InspectTest, CommandReadsTheChosenStateDirectory) {
  ChildProcess list({ZYN_REG_COMMAND, "--root", dir_.string(), "list", "SYSTEM/CurrentControlSet/Services/KORVEX"});
  ASSERT_TRUE(list.started());
  EXPECT_EQ(all_output(list), "Device000\nMapEntry\n");
  EXPECT_EQ(list.exit_code(), 0);

  ChildProcess show({ZYN_REG_COMMAND, "--root", dir_.string(), "show", "SYSTEM/CurrentControlSet/Services/KORVEX/MapEntry"});
  EXPECT_EQ(all_output(show), "0          text    \"\\\\\\\\.\\\\ZYN#0\"\n(default)  bytes   \n");
  EXPECT_EQ(show.exit_code(), 0);
}

TEST_F(InspectTest, CommandFailsClearly) {
  const auto empty = dir_ / "empty";
  std::filesystem::create_directory(empty);
  // The failing cases are a missing key, a directory with no database, show without a path, no
  // command at all, and an unknown command.
  const std::vector<std::vector<std::string>> failing{
      {ZYN_REG_COMMAND, "--root", dir_.string(), "show", "SYSTEM/Nothing"},
      {ZYN_REG_COMMAND, "--root", empty.string(), "list"},
      {ZYN_REG_COMMAND, "--root", dir_.string(), "show"},
      {ZYN_REG_COMMAND, "--root", dir_.string()},
      {ZYN_REG_COMMAND, "--root", dir_.string(), "unknown"}};
  for (const auto& args : failing) {
    ChildProcess command(args);
    // The last argument labels which case failed.
    EXPECT_EQ(all_output(command), "") << args.back();
    EXPECT_NE(command.exit_code(), 0) << args.back();
  }
  // Looking never creates a database where there was none.
  EXPECT_FALSE(std::filesystem::exists(empty / Database::kFileName));

  ChildProcess help({ZYN_REG_COMMAND, "--help"});
  EXPECT_NE(all_output(help).find("export"), std::string::npos);
  EXPECT_EQ(help.exit_code(), 0);
}

}  // namespace
}  // namespace zyn::reg::test
