// Keys: open versus create, paths, enumeration, and names that ignore case.
#include <string>
#include <vector>

#include "registry_fixture.h"

namespace zyn::reg::test {
namespace {

// The service key in kernel form; the tests build device keys beneath it.
constexpr std::u16string_view kService = u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KORVEX";

// One row of the path table: a label, the kernel path, whether a missing key may be created, and
// the status open_key must return.
struct PathCase {
  const char* what;
  std::u16string path;
  Disposition disposition;
  nt::Status expected;
};

// A row prints as what it checks, not as a dump of its bytes.
void PrintTo(const PathCase& c, std::ostream* out) { *out << c.what; }

class KernelPathTest : public RegistryTest, public ::testing::WithParamInterface<PathCase> {};

// Every row gets a fresh fixture holding SYSTEM\Existing. The key ends up open exactly when the
// status is success, so a refusal leaves it closed.
TEST_P(KernelPathTest, OpensCreatesOrRefuses) {
  const auto& c = GetParam();
  create(u"\\REGISTRY\\MACHINE\\SYSTEM\\Existing");
  Key key;
  EXPECT_EQ(db_->open_key(c.path, c.disposition, key), c.expected) << c.what;
  EXPECT_EQ(key.is_open(), c.expected == nt::kSuccess) << c.what;
}

// These short names keep each row below on a single line.
const auto kOpen = Disposition::kOpenExisting;
const auto kCreate = Disposition::kOpenOrCreate;

// Only the \REGISTRY\MACHINE hive is served; its prefix matches in any case but must end at a
// separator. A missing key or hive is not found. An empty component, a trailing separator, a name
// over 255 units, a zero or an unpaired surrogate is an invalid parameter.
INSTANTIATE_TEST_SUITE_P(
    Paths, KernelPathTest,
    ::testing::Values(
        PathCase{"existing key", u"\\REGISTRY\\MACHINE\\SYSTEM\\Existing", kOpen, nt::kSuccess},
        PathCase{"missing key without create", u"\\REGISTRY\\MACHINE\\SYSTEM\\Missing", kOpen, nt::kObjectNameNotFound},
        PathCase{"missing parent without create", u"\\REGISTRY\\MACHINE\\NoSuch\\Child", kOpen, nt::kObjectNameNotFound},
        PathCase{"missing key with create", u"\\REGISTRY\\MACHINE\\SYSTEM\\Missing", kCreate, nt::kSuccess},
        PathCase{"hive root", u"\\REGISTRY\\MACHINE", kOpen, nt::kSuccess},
        PathCase{"prefix in other case", u"\\registry\\machine\\system\\existing", kOpen, nt::kSuccess},
        PathCase{"another hive", u"\\REGISTRY\\USER\\Someone", kCreate, nt::kObjectNameNotFound},
        PathCase{"no hive prefix", u"SYSTEM\\Existing", kCreate, nt::kObjectNameNotFound},
        PathCase{"prefix that is only a name's start", u"\\REGISTRY\\MACHINEX\\A", kCreate, nt::kObjectNameNotFound},
        PathCase{"trailing separator", u"\\REGISTRY\\MACHINE\\SYSTEM\\", kCreate, nt::kInvalidParameter},
        PathCase{"lone separator after the hive", u"\\REGISTRY\\MACHINE\\", kCreate, nt::kInvalidParameter},
        PathCase{"empty component", u"\\REGISTRY\\MACHINE\\SYSTEM\\\\A", kCreate, nt::kInvalidParameter},
        PathCase{"255-character name", u"\\REGISTRY\\MACHINE\\" + std::u16string(255, u'k'), kCreate, nt::kSuccess},
        PathCase{"256-character name", u"\\REGISTRY\\MACHINE\\" + std::u16string(256, u'k'), kCreate,
                 nt::kInvalidParameter},
        PathCase{"zero inside a name", std::u16string(u"\\REGISTRY\\MACHINE\\A") + u'\0' + u"B", kCreate,
                 nt::kInvalidParameter},
        PathCase{"unpaired surrogate", u"\\REGISTRY\\MACHINE\\A\xD800", kCreate, nt::kInvalidParameter}),
    [](const auto& row) { return test_name(row.param.what); });

// Creating a deep key leaves every ancestor openable, and reopening the last step from its parent
// yields a key equal to the created one.
TEST_F(RegistryTest, CreatingOpensEveryMissingParent) {
  const auto device = create(std::u16string(kService) + u"\\Device000");
  Key key;
  for (auto path : {u"\\REGISTRY\\MACHINE\\SYSTEM", u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet",
                    u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Services"}) {
    EXPECT_EQ(db_->open_key(path, Disposition::kOpenExisting, key), nt::kSuccess);
  }
  EXPECT_EQ(db_->open_key(kService, Disposition::kOpenExisting, key), nt::kSuccess);
  Key again;
  EXPECT_EQ(db_->open_subkey(key, u"Device000", Disposition::kOpenExisting, again), nt::kSuccess);
  EXPECT_EQ(again, device);
}

// A relative name may span several levels and creates them all. A leading separator is an invalid
// parameter, and a failed open leaves the key closed.
TEST_F(RegistryTest, SubkeysOpenRelativeToAnOpenKey) {
  const auto service = create(kService);
  Key device;
  EXPECT_EQ(db_->open_subkey(service, u"Device001", Disposition::kOpenExisting, device), nt::kObjectNameNotFound);
  EXPECT_FALSE(device.is_open());
  ASSERT_EQ(db_->open_subkey(service, u"MapEntry\\Deeper", Disposition::kOpenOrCreate, device), nt::kSuccess);
  Key same;
  EXPECT_EQ(db_->open_key(std::u16string(kService) + u"\\MapEntry\\Deeper", Disposition::kOpenExisting, same),
            nt::kSuccess);
  EXPECT_EQ(same, device);
  EXPECT_EQ(db_->open_subkey(service, u"\\Leading", Disposition::kOpenOrCreate, device), nt::kInvalidParameter);
}

// Once a key is closed, every operation on it is an invalid parameter; the user-side query reports
// this with a win:: code rather than an nt:: one.
TEST_F(RegistryTest, ClosedKeysAreRefused) {
  auto key = create(kService);
  db_->close_key(key);
  EXPECT_FALSE(key.is_open());
  Key child;
  std::u16string name;
  ValueInfo info;
  EXPECT_EQ(db_->open_subkey(key, u"A", Disposition::kOpenOrCreate, child), nt::kInvalidParameter);
  EXPECT_EQ(db_->set_value(key, u"A", kNumber, number_data(1)), nt::kInvalidParameter);
  EXPECT_EQ(db_->query_value(key, u"A", {}, info), nt::kInvalidParameter);
  EXPECT_EQ(db_->enumerate_subkey(key, 0, name), nt::kInvalidParameter);
  EXPECT_EQ(db_->query_machine_value(key, u"A", {}, info), win::kInvalidParameter);
}

// open_machine_key takes a path below the machine hive with no prefix, and an empty path opens the
// root. It answers in win:: codes, so a missing key is kFileNotFound.
TEST_F(RegistryTest, UserSideOpensTheSameNodesForQueryOnly) {
  const auto device = create(std::u16string(kService) + u"\\Device000");
  ASSERT_EQ(db_->set_value(device, u"KernelKey", kText, text_data(u"zyn48ios")), nt::kSuccess);

  Key key;
  ASSERT_EQ(db_->open_machine_key(u"SYSTEM\\CurrentControlSet\\Services\\KORVEX\\Device000", key), win::kSuccess);
  EXPECT_EQ(key, device);
  Key root;
  EXPECT_EQ(db_->open_machine_key(u"", root), win::kSuccess);
  Key missing;
  EXPECT_EQ(db_->open_machine_key(u"SYSTEM\\CurrentControlSet\\Services\\KORVEX\\Device001", missing),
            win::kFileNotFound);
  EXPECT_EQ(db_->open_machine_key(u"SYSTEM\\\\X", missing), win::kInvalidParameter);
  EXPECT_FALSE(missing.is_open());
  // Opening for query never creates.
  EXPECT_EQ(db_->open_key(std::u16string(kService) + u"\\Device001", Disposition::kOpenExisting, missing),
            nt::kObjectNameNotFound);
}

// The children are created out of order and in mixed case. Both enumerations list them sorted by
// name ignoring case, and every index past the end, up to the largest 32-bit value, gives no more
// entries.
TEST_F(RegistryTest, SubkeysEnumerateByFoldedNameToTheirEnd) {
  const auto service = create(kService);
  for (auto name : {u"device002", u"MapEntry", u"Device000", u"DEVICE001"}) {
    Key child;
    ASSERT_EQ(db_->open_subkey(service, name, Disposition::kOpenOrCreate, child), nt::kSuccess);
  }
  const std::vector<std::u16string> expected{u"Device000", u"DEVICE001", u"device002", u"MapEntry"};
  std::u16string name;
  for (std::uint32_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(db_->enumerate_subkey(service, i, name), nt::kSuccess) << i;
    EXPECT_EQ(name, expected[i]);
    ASSERT_EQ(db_->enumerate_machine_subkey(service, i, name), win::kSuccess) << i;
    EXPECT_EQ(name, expected[i]);
  }
  for (std::uint32_t past : {4u, 5u, 0xFFFFFFFFu}) {
    EXPECT_EQ(db_->enumerate_subkey(service, past, name), nt::kNoMoreEntries) << past;
    EXPECT_EQ(db_->enumerate_machine_subkey(service, past, name), win::kNoMoreItems) << past;
  }
  // Creating an existing key opens it; MapEntry has no children, so index 0 is already past the
  // end.
  const auto empty = create(std::u16string(kService) + u"\\MapEntry");
  EXPECT_EQ(db_->enumerate_subkey(empty, 0, name), nt::kNoMoreEntries);
}

// The second path differs only in case and reaches the same keys, which keep the spelling they
// were first created with.
TEST_F(RegistryTest, KeyNamesIgnoreAsciiCaseAndKeepTheirOwn) {
  const auto first = create(u"\\REGISTRY\\MACHINE\\SYSTEM\\Services\\KORVEX");
  const auto second = create(u"\\REGISTRY\\MACHINE\\system\\SERVICES\\korvex");
  EXPECT_EQ(first, second);

  Key system;
  ASSERT_EQ(db_->open_key(u"\\REGISTRY\\MACHINE\\SyStEm", Disposition::kOpenExisting, system), nt::kSuccess);
  std::vector<std::u16string> names;
  ASSERT_EQ(db_->subkeys(system, names), nt::kSuccess);
  EXPECT_EQ(names, std::vector<std::u16string>{u"Services"});
  Key root;
  ASSERT_EQ(db_->open_key(u"\\REGISTRY\\MACHINE", Disposition::kOpenExisting, root), nt::kSuccess);
  ASSERT_EQ(db_->subkeys(root, names), nt::kSuccess);
  EXPECT_EQ(names, std::vector<std::u16string>{u"SYSTEM"});
}

// U+00C4 and U+00E4 differ only in case outside ASCII, so they become two separate keys.
TEST_F(RegistryTest, CaseFoldingCoversAsciiLettersOnly) {
  const auto parent = create(u"\\REGISTRY\\MACHINE\\Names");
  Key upper;
  Key lower;
  ASSERT_EQ(db_->open_subkey(parent, u"\u00C4rger", Disposition::kOpenOrCreate, upper), nt::kSuccess);
  ASSERT_EQ(db_->open_subkey(parent, u"\u00E4rger", Disposition::kOpenOrCreate, lower), nt::kSuccess);
  EXPECT_NE(upper, lower);
  std::vector<std::u16string> names;
  ASSERT_EQ(db_->subkeys(parent, names), nt::kSuccess);
  EXPECT_EQ(names.size(), 2u);
}

}  // namespace
}  // namespace zyn::reg::test
