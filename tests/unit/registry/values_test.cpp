// Values: every type, short buffers on both sides, missing values, names that
// ignore case, enumeration order, and what survives reopening the file.
#include <algorithm>
#include <string>
#include <vector>

#include "registry_fixture.h"

namespace zyn::reg::test {
namespace {

constexpr std::u16string_view kDevice =
    u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KORVEX\\Device000";
constexpr std::u16string_view kUserDevice = u"SYSTEM\\CurrentControlSet\\Services\\KORVEX\\Device000";

Bytes counting_bytes(std::size_t count) {
  Bytes data(count);
  for (std::size_t i = 0; i < count; ++i) data[i] = static_cast<std::byte>(i * 7 + 1);
  return data;
}

// Text as the device map stores it: without its terminating zero.
Bytes text_without_zero(std::u16string_view text) {
  auto data = text_data(text);
  data.resize(data.size() - 2);
  return data;
}

struct TypeCase {
  const char* what;
  ValueType type;
  Bytes data;
};

// A row prints as what it checks, not as a dump of its bytes.
void PrintTo(const TypeCase& c, std::ostream* out) { *out << c.what; }

class ValueTypeTest : public RegistryTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(ValueTypeTest, KeepsTypeAndBytesExactly) {
  const auto& c = GetParam();
  const auto key = create(kDevice);
  ASSERT_EQ(db_->set_value(key, u"Setting", c.type, c.data), nt::kSuccess) << c.what;
  const auto back = read(key, u"Setting");
  ASSERT_EQ(back.status, nt::kSuccess) << c.what;
  EXPECT_EQ(back.info.type, c.type) << c.what;
  EXPECT_EQ(back.info.length, c.data.size()) << c.what;
  EXPECT_EQ(back.data, c.data) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Types, ValueTypeTest,
    ::testing::Values(TypeCase{"text with its terminating zero", kText, text_data(u"Zyn48io.DLL")},
                      TypeCase{"text without a terminating zero", kText, text_without_zero(u"\\\\.\\x")},
                      TypeCase{"empty text", kText, text_data(u"")},
                      TypeCase{"16 port bytes", kBytes, counting_bytes(16)},
                      TypeCase{"64 counter bytes", kBytes, counting_bytes(64)},
                      TypeCase{"bytes with zeros", kBytes, Bytes(8, std::byte{0})},
                      TypeCase{"no bytes", kBytes, Bytes{}},
                      TypeCase{"number", kNumber, number_data(0xA1B2C3D4)},
                      TypeCase{"large data", kBytes, counting_bytes(100'000)},
                      TypeCase{"a type passed through", 7, counting_bytes(5)},
                      TypeCase{"the highest type", 0xFFFFFFFF, counting_bytes(3)}),
    [](const auto& row) { return test_name(row.param.what); });

TEST(ValueData, BuildsAndReadsTheUsualForms) {
  EXPECT_EQ(text_data(u"Ab"), (Bytes{std::byte{'A'}, std::byte{0}, std::byte{'b'}, std::byte{0}, std::byte{0},
                                     std::byte{0}}));
  EXPECT_EQ(number_data(0x01020304), (Bytes{std::byte{4}, std::byte{3}, std::byte{2}, std::byte{1}}));
  EXPECT_EQ(text_from_data(text_data(u"\u00C4x")), u"\u00C4x");
  EXPECT_EQ(text_from_data(Bytes{std::byte{'A'}, std::byte{0}}), u"A");
  EXPECT_EQ(text_from_data(Bytes{std::byte{'A'}}), std::nullopt);
  EXPECT_EQ(number_from_data(number_data(0xFFFFFFFE)), 0xFFFFFFFEu);
  EXPECT_EQ(number_from_data(Bytes(3)), std::nullopt);
  EXPECT_EQ(number_from_data(Bytes(5)), std::nullopt);
}

TEST_F(RegistryTest, RewritingAValueReplacesTypeAndData) {
  const auto key = create(kDevice);
  ASSERT_EQ(db_->set_value(key, u"DeviceDesc", kBytes, counting_bytes(40)), nt::kSuccess);
  ASSERT_EQ(db_->set_value(key, u"DeviceDesc", kText, text_data(u"TMQ-6608RX,BID#3")), nt::kSuccess);
  const auto back = read(key, u"DeviceDesc");
  EXPECT_EQ(back.info.type, kText);
  EXPECT_EQ(back.data, text_data(u"TMQ-6608RX,BID#3"));
}

struct ShortBufferCase {
  std::size_t value_length;
  std::size_t buffer_length;
  bool fits;
};

void PrintTo(const ShortBufferCase& c, std::ostream* out) {
  *out << c.value_length << "-byte value, " << c.buffer_length << "-byte buffer";
}

class ShortBufferTest : public RegistryTest, public ::testing::WithParamInterface<ShortBufferCase> {};

// A buffer too short for the value reports the needed length and leaves the
// buffer as it was, on both sides.
TEST_P(ShortBufferTest, ReportsTheNeededLengthAndCopiesNothing) {
  const auto& c = GetParam();
  const auto key = create(kDevice);
  const auto stored = counting_bytes(c.value_length);
  ASSERT_EQ(db_->set_value(key, u"DoPortInitState", kBytes, stored), nt::kSuccess);
  Key user_key;
  ASSERT_EQ(db_->open_machine_key(kUserDevice, user_key), win::kSuccess);

  for (const bool user_side : {false, true}) {
    Bytes buffer(c.buffer_length, std::byte{0xEE});
    ValueInfo info;
    if (user_side) {
      EXPECT_EQ(db_->query_machine_value(user_key, u"DoPortInitState", buffer, info),
                c.fits ? win::kSuccess : win::kMoreData);
    } else {
      EXPECT_EQ(db_->query_value(key, u"DoPortInitState", buffer, info),
                c.fits ? nt::kSuccess : nt::kBufferOverflow);
    }
    EXPECT_EQ(info.type, kBytes);
    EXPECT_EQ(info.length, c.value_length);
    Bytes expected(c.buffer_length, std::byte{0xEE});
    if (c.fits) std::copy(stored.begin(), stored.end(), expected.begin());
    EXPECT_EQ(buffer, expected) << (user_side ? "user side" : "kernel side");
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, ShortBufferTest,
                         ::testing::Values(ShortBufferCase{16, 16, true}, ShortBufferCase{16, 64, true},
                                           ShortBufferCase{16, 15, false}, ShortBufferCase{16, 0, false},
                                           ShortBufferCase{1, 0, false}, ShortBufferCase{0, 0, true},
                                           ShortBufferCase{64, 63, false}),
                         [](const auto& row) {
                           return "value" + std::to_string(row.param.value_length) + "_buffer" +
                                  std::to_string(row.param.buffer_length);
                         });

TEST_F(RegistryTest, MissingValuesAreNotFoundOnBothSides) {
  const auto key = create(kDevice);
  ASSERT_EQ(db_->set_value(key, u"BoardID", kNumber, number_data(3)), nt::kSuccess);
  Bytes buffer(16);
  ValueInfo info;
  EXPECT_EQ(db_->query_value(key, u"SlotNumber", buffer, info), nt::kObjectNameNotFound);
  EXPECT_EQ(db_->query_machine_value(key, u"SlotNumber", buffer, info), win::kFileNotFound);
  EXPECT_EQ(db_->delete_value(key, u"SlotNumber"), nt::kObjectNameNotFound);

  EXPECT_EQ(db_->delete_value(key, u"boardid"), nt::kSuccess);
  EXPECT_EQ(db_->query_value(key, u"BoardID", buffer, info), nt::kObjectNameNotFound);
  EXPECT_EQ(db_->delete_value(key, u"BoardID"), nt::kObjectNameNotFound);
}

TEST_F(RegistryTest, ValuesOfOtherKeysStayApart) {
  const auto device0 = create(kDevice);
  const auto device1 = create(u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Services\\KORVEX\\Device001");
  ASSERT_EQ(db_->set_value(device0, u"BoardID", kNumber, number_data(0)), nt::kSuccess);
  ASSERT_EQ(db_->set_value(device1, u"BoardID", kNumber, number_data(1)), nt::kSuccess);
  EXPECT_EQ(read(device0, u"BoardID").data, number_data(0));
  EXPECT_EQ(read(device1, u"BoardID").data, number_data(1));
  EXPECT_EQ(read(create(u"\\REGISTRY\\MACHINE\\SYSTEM"), u"BoardID").status, nt::kObjectNameNotFound);
}

TEST_F(RegistryTest, ValueNamesIgnoreAsciiCaseAndKeepTheirFirstCase) {
  const auto key = create(kDevice);
  ASSERT_EQ(db_->set_value(key, u"ProductID", kNumber, number_data(1)), nt::kSuccess);
  ASSERT_EQ(db_->set_value(key, u"PRODUCTID", kNumber, number_data(2)), nt::kSuccess);
  EXPECT_EQ(read(key, u"productid").data, number_data(2));

  std::vector<Value> values;
  ASSERT_EQ(db_->values(key, values), nt::kSuccess);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, u"ProductID");
}

TEST_F(RegistryTest, ValueNamesAreChecked) {
  const auto key = create(kDevice);
  EXPECT_EQ(db_->set_value(key, std::u16string(16383, u'v'), kBytes, Bytes{}), nt::kSuccess);
  EXPECT_EQ(db_->set_value(key, std::u16string(16384, u'v'), kBytes, Bytes{}), nt::kInvalidParameter);
  EXPECT_EQ(db_->set_value(key, u"\xDC00", kBytes, Bytes{}), nt::kInvalidParameter);
  // The unnamed value is a value like any other.
  EXPECT_EQ(db_->set_value(key, u"", kText, text_data(u"default")), nt::kSuccess);
  EXPECT_EQ(read(key, u"").data, text_data(u"default"));
}

TEST_F(RegistryTest, ValuesEnumerateInTheOrderFirstWritten) {
  const auto key = create(kDevice);
  for (auto name : {u"DriverName", u"DeviceDesc", u"ProductID", u"KernelKey"}) {
    ASSERT_EQ(db_->set_value(key, name, kText, text_data(name)), nt::kSuccess);
  }
  ASSERT_EQ(db_->set_value(key, u"DeviceDesc", kNumber, number_data(9)), nt::kSuccess);
  ASSERT_EQ(db_->delete_value(key, u"ProductID"), nt::kSuccess);

  Key user_key;
  ASSERT_EQ(db_->open_machine_key(kUserDevice, user_key), win::kSuccess);
  const std::vector<std::pair<std::u16string, ValueInfo>> expected{
      {u"DriverName", {kText, 22}}, {u"DeviceDesc", {kNumber, 4}}, {u"KernelKey", {kText, 20}}};
  std::u16string name;
  ValueInfo info;
  for (std::uint32_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(db_->enumerate_machine_value(user_key, i, name, info), win::kSuccess) << i;
    EXPECT_EQ(name, expected[i].first);
    EXPECT_EQ(info.type, expected[i].second.type);
    EXPECT_EQ(info.length, expected[i].second.length);
  }
  EXPECT_EQ(db_->enumerate_machine_value(user_key, 3, name, info), win::kNoMoreItems);
}

TEST_F(RegistryTest, EverythingSurvivesReopeningTheFile) {
  {
    const auto key = create(kDevice);
    ASSERT_EQ(db_->set_value(key, u"DiintTrigEdge", kBytes, counting_bytes(16)), nt::kSuccess);
  }
  db_.reset();
  Database reopened(dir_);
  Key key;
  ASSERT_EQ(reopened.open_key(kDevice, Disposition::kOpenExisting, key), nt::kSuccess);
  Bytes buffer(16);
  ValueInfo info;
  ASSERT_EQ(reopened.query_value(key, u"DiintTrigEdge", buffer, info), nt::kSuccess);
  EXPECT_EQ(buffer, counting_bytes(16));
}

TEST(RegistryOpen, AMissingDirectoryIsAnError) {
  EXPECT_THROW(Database(std::filesystem::temp_directory_path() / "zyn-registry-no-such-dir" / "deeper"),
               std::runtime_error);
}

}  // namespace
}  // namespace zyn::reg::test
