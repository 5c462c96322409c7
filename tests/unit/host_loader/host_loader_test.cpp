// The C loader for hosts against a system database of the test's own: which
// boards it lists, the DriverName it reads, and what loading by that name
// answers for a good library, a missing one, a file that is no library and a
// library without DriverInitialize.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/registry/database.h"
#include "zyn48io_host.h"

namespace {

namespace fs = std::filesystem;
namespace reg = zyn::reg;

// Board keys are created under this key path by appending a name such as Device000.
constexpr std::u16string_view kFamily = u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KORVEX\\";

class HostLoaderTest : public ::testing::Test {
 protected:
  // Each test gets a fresh temporary folder. mkdtemp rewrites the XXXXXX in place, which is why
  // pattern is a mutable string. The same folder is exported as ZYN_ROOT, so the loader sees the
  // database add_board writes. ZYN_LIBRARY_PATH is cleared until a case sets it.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zyn-host-loader-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    ::setenv("ZYN_ROOT", root_.c_str(), 1);
    ::unsetenv("ZYN_LIBRARY_PATH");
  }
  // The error_code overload keeps TearDown from throwing when removal fails.
  void TearDown() override {
    ::unsetenv("ZYN_LIBRARY_PATH");
    std::error_code error;
    fs::remove_all(root_, error);
  }

  // A board key as the driver publishes it, with the DriverName given (none when empty).
  void add_board(const char* key, std::u16string_view driver_name) {
    // Opening with kOpenOrCreate creates the key if it is missing. An empty driver_name leaves the
    // key without a DriverName value.
    reg::Database database(root_);
    reg::Key board;
    ASSERT_EQ(database.open_key(std::u16string(kFamily) + std::u16string(key, key + std::strlen(key)),
                                reg::Disposition::kOpenOrCreate, board),
              zyn::nt::kSuccess);
    if (!driver_name.empty()) {
      ASSERT_EQ(database.set_value(board, u"DriverName", reg::kText, reg::text_data(driver_name)), zyn::nt::kSuccess);
    }
  }

  fs::path root_;
};

// count and library are preset to non-zero values, so the checks show that a failed lookup writes
// 0 and nullptr back. is_empty shows the lookup created nothing under root_.
TEST_F(HostLoaderTest, WithoutADatabaseNothingIsFoundAndNoneIsCreated) {
  std::uint32_t count = 7;
  EXPECT_EQ(ZynHostListBoards(nullptr, 0, &count), ZYN_HOST_ERROR_NOT_FOUND);
  EXPECT_EQ(count, 0u);
  void* table[ZYN_HOST_TABLE_SLOTS] = {};
  ZynHostLibrary* library = reinterpret_cast<ZynHostLibrary*>(&count);
  EXPECT_EQ(ZynHostLoad(0, sizeof table, table, &library), ZYN_HOST_ERROR_NOT_FOUND);
  EXPECT_EQ(library, nullptr);
  EXPECT_TRUE(fs::is_empty(root_));
}

// Device012 and Device003 give board numbers 12 and 3, listed in ascending order. DeviceMap and
// Device0042 are not Device plus three digits, so they are skipped.
TEST_F(HostLoaderTest, ListsTheBoardKeysInOrderAndReportsTheCountPastTheCapacity) {
  add_board("Device012", u"Zyn48io.DLL");
  add_board("Device003", u"Zyn48io.DLL");
  add_board("DeviceMap", u"");    // not a board key
  add_board("Device0042", u"");   // not three digits
  // The -1 sentinels show that slots past the count are left untouched.
  std::int32_t numbers[4] = {-1, -1, -1, -1};
  std::uint32_t count = 0;
  ASSERT_EQ(ZynHostListBoards(numbers, 4, &count), 0u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(numbers[0], 3);
  EXPECT_EQ(numbers[1], 12);
  EXPECT_EQ(numbers[2], -1);

  std::int32_t one = -1;
  // With room for one, the first number is still written and count reports the full 2, but the
  // call answers buffer too small.
  EXPECT_EQ(ZynHostListBoards(&one, 1, &count), ZYN_HOST_ERROR_BUFFER_TOO_SMALL);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(one, 3);
  // A null array is accepted only with zero capacity, as in the first test, where it asks for the
  // count alone.
  EXPECT_EQ(ZynHostListBoards(nullptr, 1, &count), ZYN_HOST_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(ZynHostListBoards(numbers, 4, nullptr), ZYN_HOST_ERROR_INVALID_ARGUMENT);
}

TEST_F(HostLoaderTest, ReadsTheDriverNameAndReportsTheLengthItNeeds) {
  add_board("Device000", u"Zyn48io.DLL");
  add_board("Device001", u"");
  // 12 is the 11 characters of "Zyn48io.DLL" plus the terminating zero.
  char name[32] = {};
  std::uint32_t length = 0;
  ASSERT_EQ(ZynHostDriverName(0, name, sizeof name, &length), 0u);
  EXPECT_STREQ(name, "Zyn48io.DLL");
  EXPECT_EQ(length, 12u);

  // The four-byte buffer is too small. length still reports 12, and the buffer is left as it was.
  char short_name[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(ZynHostDriverName(0, short_name, sizeof short_name, &length), ZYN_HOST_ERROR_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 12u);
  EXPECT_EQ(short_name[0], 'x');

  // Board 1 has a key but no DriverName, board 2 has no key, and -1 is no board number; all three
  // answer not found.
  EXPECT_EQ(ZynHostDriverName(1, name, sizeof name, &length), ZYN_HOST_ERROR_NOT_FOUND);  // no DriverName
  EXPECT_EQ(ZynHostDriverName(2, name, sizeof name, &length), ZYN_HOST_ERROR_NOT_FOUND);  // no key
  EXPECT_EQ(ZynHostDriverName(-1, name, sizeof name, &length), ZYN_HOST_ERROR_NOT_FOUND);
  EXPECT_EQ(ZynHostDriverName(0, name, sizeof name, nullptr), ZYN_HOST_ERROR_INVALID_ARGUMENT);
}

TEST_F(HostLoaderTest, LoadsTheLibraryByItsDriverNameAndFillsTheTable) {
  // Case, extension and folders do not matter: the name is looked for in the loader's folders only.
  add_board("Device000", u"..\\..\\ZYN48IO.dll");
  // sizeof table passes the table's size in bytes, ZYN_HOST_TABLE_SLOTS pointers.
  void* table[ZYN_HOST_TABLE_SLOTS] = {};
  table[7] = &table;  // a slot the library does not write
  ZynHostLibrary* library = nullptr;
  ASSERT_EQ(ZynHostLoad(0, sizeof table, table, &library), 0u);
  ASSERT_NE(library, nullptr);
  EXPECT_NE(table[ZYN_SLOT_DEVICE_OPEN], nullptr);
  EXPECT_NE(table[ZYN_SLOT_DI_READ_PORTS], nullptr);
  EXPECT_EQ(table[7], &table);
  EXPECT_NE(ZynHostProcedure(library, "ZynTimerPulseStart"), nullptr);
  EXPECT_EQ(ZynHostProcedure(library, "NoSuchEntry"), nullptr);
  // canonical resolves both paths, so a relative or linked path to the built library
  // ZYN_LIBRARY_FILE still compares equal.
  EXPECT_EQ(fs::canonical(ZynHostLibraryFile(library)), fs::canonical(ZYN_LIBRARY_FILE));
  ZynHostUnload(library);
  // Unloading nullptr must be accepted without effect.
  ZynHostUnload(nullptr);
}

// What loading answers, and that a failed load leaves no library behind.
struct LoadCase {
  const char* what;
  std::u16string driver_name;
  std::uint32_t table_size;
  bool with_bogus_file;
  // The result ZynHostLoad must answer; it is also passed to ZynHostErrorText for the failure
  // message.
  std::uint32_t expected;
};

// Reuses HostLoaderTest's temporary root and add_board, and runs once per LoadCase.
class HostLoadFailureTest : public HostLoaderTest, public ::testing::WithParamInterface<LoadCase> {};

// Lets gtest print a case by its description instead of as raw bytes.
void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.what; }

TEST_P(HostLoadFailureTest, AnswersTheCauseAndLoadsNothing) {
  const LoadCase& c = GetParam();
  add_board("Device000", c.driver_name);
  // The folder holds libBogus.so and is named by ZYN_LIBRARY_PATH. The DriverName "Bogus.DLL"
  // reaches that file, since the expected answer is a bad library, not a missing module.
  if (c.with_bogus_file) {
    const fs::path folder = root_ / "libraries";
    fs::create_directories(folder);
    std::ofstream(folder / "libBogus.so") << "not a library";
    ::setenv("ZYN_LIBRARY_PATH", folder.c_str(), 1);
  }
  void* table[ZYN_HOST_TABLE_SLOTS] = {};
  // Preset to a non-null value, so the check below shows a failed load writes nullptr.
  ZynHostLibrary* library = reinterpret_cast<ZynHostLibrary*>(table);
  EXPECT_EQ(ZynHostLoad(0, c.table_size, table, &library), c.expected) << ZynHostErrorText(c.expected);
  EXPECT_EQ(library, nullptr);
  // The device-open slot is still null, so a failed load fills no part of the table.
  EXPECT_EQ(table[ZYN_SLOT_DEVICE_OPEN], nullptr);
}

// The one-byte-short case passes kFullTable - 1 and expects ZYN_RESULT_INCOMPATIBLE, a library
// result code rather than a host loader error.
constexpr std::uint32_t kFullTable = ZYN_HOST_TABLE_BYTES;

INSTANTIATE_TEST_SUITE_P(
    Causes, HostLoadFailureTest,
    ::testing::Values(LoadCase{"no file answers the name", u"NoSuchLibrary.DLL", kFullTable, false,
                               ZYN_HOST_ERROR_MODULE_NOT_FOUND},
                      LoadCase{"the file is no library", u"Bogus.DLL", kFullTable, true, ZYN_HOST_ERROR_BAD_LIBRARY},
                      LoadCase{"a library without DriverInitialize", u"zyn_user_platform.dll", kFullTable, false,
                               ZYN_HOST_ERROR_NO_ENTRY_POINT},
                      LoadCase{"a table one byte short", u"Zyn48io.DLL", kFullTable - 1, false,
                               ZYN_RESULT_INCOMPATIBLE}),
    [](const auto& row) {
      std::string name;
      // gtest names allow only letters, digits and underscores, so every other character becomes
      // '_'. "no file answers the name" becomes no_file_answers_the_name.
      for (const char c : std::string_view(row.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// A null out-pointer or a null table is refused before anything loads, and library stays nullptr.
TEST_F(HostLoaderTest, RefusesMissingAddresses) {
  add_board("Device000", u"Zyn48io.DLL");
  void* table[ZYN_HOST_TABLE_SLOTS] = {};
  ZynHostLibrary* library = nullptr;
  EXPECT_EQ(ZynHostLoad(0, sizeof table, table, nullptr), ZYN_HOST_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(ZynHostLoad(0, sizeof table, nullptr, &library), ZYN_HOST_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(library, nullptr);
}

}  // namespace
