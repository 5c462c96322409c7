// Stored settings read and written through a fake driver that keeps values as
// the registry does: a read into a buffer shorter than the value copies
// nothing and fails.
#include "wnt_dll/stored_values.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/request_buffers.h"

namespace zyn::dll {
namespace {

// Stands in for the driver channel. A read request carries a UTF-16 name and is answered from
// values, and every other request code is parsed as a value write. As with the registry, a read
// into a buffer shorter than the stored data fails with ResultBufferTooSmall and copies nothing.
class FakeRegistry final : public RequestChannel {
 public:
  using RequestChannel::send;

  struct Value {
    std::uint32_t type = 0;
    std::vector<std::byte> data;
  };

  ResultCode send(IoctlCode code, std::span<const std::byte> input, std::span<std::byte> output,
                  std::uint32_t& returned) override {
    returned = 0;
    if (code == IOCTL_REG_VALUE_READ) {
      // The request is the name in UTF-16 units, so an odd trailing byte is dropped by the
      // division.
      std::u16string name(input.size() / sizeof(char16_t), u'\0');
      std::memcpy(name.data(), input.data(), name.size() * sizeof(char16_t));
      // Each read's buffer size is recorded so tests can check how much room the caller asked for.
      read_capacities.push_back(output.size());
      // Cutting at the first zero lets a request include its terminator, which the map keys leave
      // out.
      const auto found = values.find(name.substr(0, name.find(u'\0')));
      if (found == values.end()) return ResultSystemError;
      if (output.size() < found->second.data.size()) return ResultBufferTooSmall;
      std::ranges::copy(found->second.data, output.begin());
      returned = static_cast<std::uint32_t>(found->second.data.size());
      return ResultOk;
    }
    // Any code other than a read is taken as a write: a fixed header, then DataLength bytes
    // starting at kRegValueWriteDataOffset.
    RegValueWriteHeader header{};
    std::memcpy(&header, input.data(), sizeof header);
    const std::u16string name(header.Name.data());
    const auto data = input.subspan(kRegValueWriteDataOffset, header.DataLength);
    // A later write to exactly the same name replaces the earlier value, because the map compares
    // names case-sensitively.
    values[name] = {header.Type, {data.begin(), data.end()}};
    return ResultOk;
  }

  std::map<std::u16string, Value> values;
  std::vector<std::size_t> read_capacities;
};

// Keeps the low byte of each unit, which is enough to label failures with ASCII names.
std::string narrow(std::u16string_view name) {
  std::string text;
  for (const char16_t c : name) text.push_back(static_cast<char>(c));
  return text;
}

// The bytes are numbered from 1, so counting_bytes(3) is 01 02 03, and any cut or shift shows up
// in a comparison.
std::vector<std::byte> counting_bytes(std::size_t length) {
  std::vector<std::byte> data(length);
  for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<std::byte>(i + 1);
  return data;
}

TEST(StoredValues, EveryValueIsReadWholeAndItsFirstBytesKept) {
  for (const StoredValue& value : kStoredValues) {
    FakeRegistry registry;
    registry.values[std::u16string(value.name)] = {value.type, counting_bytes(value.length)};
    std::array<std::byte, 3> first{};
    read_stored_value(registry, value, first);
    // There must be one read, sized to the value's full stored length, even though the caller
    // wants only three bytes.
    EXPECT_EQ(registry.read_capacities, std::vector<std::size_t>{value.length}) << narrow(value.name);
    EXPECT_EQ(first, (std::array{std::byte{1}, std::byte{2}, std::byte{3}}));
  }
}

TEST(StoredValues, AMissingOrShortValueLeavesTheCallersDefaultBeyondIt) {
  FakeRegistry registry;
  std::uint32_t interval = 1;
  // interval is handed over as its four raw bytes; with nothing stored, the fake's read fails and
  // leaves them as they were.
  read_stored_value(registry, stored_value(u"DiFltBlkIntvl"), std::as_writable_bytes(std::span(&interval, 1)));
  EXPECT_EQ(interval, 1u) << "a value never stored keeps the default";

  registry.values[u"CntrEcClkPolarity"] = {kRegValueBinary, counting_bytes(8)};
  std::array<std::byte, 64> words;
  // 0xEE marks bytes the read must not touch; only the eight stored bytes may change.
  words.fill(std::byte{0xEE});
  read_stored_value(registry, stored_value(u"CntrEcClkPolarity"), words);
  EXPECT_EQ(std::vector(words.begin(), words.begin() + 8), counting_bytes(8));
  EXPECT_EQ(words[8], std::byte{0xEE});
}

TEST(StoredValues, WritesAreCutToTheStoredLengthAndCarryTheValuesType) {
  for (const StoredValue& value : kStoredValues) {
    FakeRegistry registry;
    // The data is four bytes longer than the stored length: a length of 16 gives bytes 1 to 20, of
    // which only 1 to 16 may reach the registry.
    const std::vector<std::byte> data = counting_bytes(value.length + 4);
    ASSERT_EQ(write_stored_value(registry, value, data), ResultOk);
    const FakeRegistry::Value& kept = registry.values.at(std::u16string(value.name));
    EXPECT_EQ(kept.type, value.type);
    EXPECT_EQ(kept.data, std::vector(data.begin(), data.begin() + value.length))
        << narrow(value.name);
  }
  FakeRegistry registry;
  const std::vector<std::byte> shorter = counting_bytes(2);
  ASSERT_EQ(write_stored_value(registry, stored_value(u"DiPmPortsVal"), shorter), ResultOk);
  EXPECT_EQ(registry.values.at(u"DiPmPortsVal").data, shorter) << "a shorter value is kept as given";
}

// Lookup ignores case but needs the whole name, and InitOnLoad is not in the table. length_on
// gives a stored length that can depend on its argument: 1 or 16 for DoPortInitState, but 16 for
// DiInversePorts even at 1.
TEST(StoredValues, NamesAreFoundWithoutRegardToCase) {
  EXPECT_EQ(find_stored_value(u"dipmportsval"), &stored_value(u"DiPmPortsVal"));
  EXPECT_EQ(find_stored_value(u"DIINVERSEPORTS"), &stored_value(u"DiInversePorts"));
  EXPECT_EQ(find_stored_value(u"DiPmPortsVa"), nullptr);
  EXPECT_EQ(find_stored_value(u"InitOnLoad"), nullptr) << "the driver publishes it; no client writes it";
  EXPECT_EQ(stored_value(u"DoPortInitState").length_on(1), 1u);
  EXPECT_EQ(stored_value(u"DoPortInitState").length_on(40), 16u);
  EXPECT_EQ(stored_value(u"DiInversePorts").length_on(1), 16u);
}

}  // namespace
}  // namespace zyn::dll
