// The registry requests on a board's own key, and the location request.
#include <cstring>

#include "common/request_buffers.h"
#include "common/result_code.h"
#include "lifecycle_fixture.h"

namespace zyn::sys::test {
namespace {

// Returns the name's UTF-16 code units as raw bytes. With the terminator, "BoardID" gives 7 + 1
// units, so 16 bytes. Without it the buffer is 14 bytes, and the handler must refuse it because no
// zero unit ends the name.
std::vector<std::byte> name_input(std::u16string_view name, bool terminated = true) {
  std::u16string text(name);
  if (terminated) text.push_back(u'\0');
  const auto bytes = std::as_bytes(std::span(text));
  return {bytes.begin(), bytes.end()};
}

// Copies the header (marker 1, name, type, data length) and then the data. The buffer is first
// sized to at least header plus data so that both copies fit. It is then cut or zero-padded to
// total_length. DataLength always states the full data size, even when the resize cuts data off,
// so a short total_length can announce data that lies past the input.
std::vector<std::byte> write_input(std::u16string_view name, std::uint32_t type, std::span<const std::byte> data,
                                   std::size_t total_length) {
  RegValueWriteHeader header{};
  header.Marker = 1;
  std::copy(name.begin(), name.end(), header.Name.begin());
  header.Type = type;
  header.DataLength = static_cast<std::uint32_t>(data.size());
  // std::max keeps the two memcpy calls inside the buffer when total_length is smaller than header
  // plus data.
  std::vector<std::byte> input(std::max(total_length, sizeof(header) + data.size()));
  std::memcpy(input.data(), &header, sizeof(header));
  std::memcpy(input.data() + sizeof(header), data.data(), data.size());
  input.resize(total_length);
  return input;
}

class RegistryRequestTest : public LifecycleTest {
 protected:
  void SetUp() override {
    LifecycleTest::SetUp();
    // The read tests below expect the value 5 back for the board's slot number, which comes from
    // this config.
    device_ = &add_started(add_board(config(0, 5)));
    // Write data access (for the write request), without asking for control.
    file_ = bench.open(*device_, kf::kFileReadData | kf::kFileWriteData);
  }
  // Points into the fixture's device list; it is set in SetUp and only valid after it.
  kf::Device* device_ = nullptr;
  kf::FileHandle file_;
};

struct Case {
  const char* name;
  std::uint32_t code;
  std::vector<std::byte> input;
  // Size of the output buffer offered with the request; zero sends none.
  std::size_t output_length;
  nt::Status status;
};

TEST_F(RegistryRequestTest, MalformedRequestsAreRefused) {
  // The 128 bytes from offset 4 are set to 'A', so no zero 16-bit unit is there for the handler to
  // take as the name's end.
  std::vector<std::byte> unterminated_name(sizeof(RegValueWriteHeader) + 4);
  std::fill(unterminated_name.begin() + 4, unterminated_name.begin() + 132, std::byte{'A'});
  // A read needs both a terminated name and an output buffer. A write of 143 bytes is one short of
  // the 144 that the success test sends. In the last write case the header announces 16 data bytes
  // that do not fit in the 150 bytes sent.
  const std::vector<Case> cases = {
      {"read, empty input", IOCTL_REG_VALUE_READ, {}, 16, ResultInvalidArgument},
      {"read, empty output", IOCTL_REG_VALUE_READ, name_input(u"BoardID"), 0, ResultInvalidArgument},
      {"read, name without terminator", IOCTL_REG_VALUE_READ, name_input(u"BoardID", false), 16,
       ResultInvalidArgument},
      {"read, missing value", IOCTL_REG_VALUE_READ, name_input(u"NoSuchValue"), 16, nt::kObjectNameNotFound},
      {"write, empty", IOCTL_REG_VALUE_WRITE, {}, 0, ResultInvalidArgument},
      {"write, 143 bytes", IOCTL_REG_VALUE_WRITE,
       write_input(u"DiPmPortsVal", reg::kBytes, reg::number_data(1), 143), 0, ResultInvalidArgument},
      {"write, name without terminator", IOCTL_REG_VALUE_WRITE, unterminated_name, 0, ResultInvalidArgument},
      {"write, data past the input", IOCTL_REG_VALUE_WRITE,
       write_input(u"DiPmPortsVal", reg::kBytes, reg::Bytes(16), 150), 0, ResultInvalidArgument},
      {"location, empty output", IOCTL_GET_LOCATION_INFO, {}, 0, ResultInvalidArgument},
      {"unknown request", 0x9C406FFC, {}, 4, nt::kInvalidDeviceRequest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kf::SentRequest sent = request(file_, c.code, c.input, c.output_length);
    EXPECT_EQ(sent.status(), c.status);
    // Each refusal must report zero bytes, so no partial output is counted.
    EXPECT_EQ(sent.information(), 0u);
  }
}

TEST_F(RegistryRequestTest, ReadAnswersTheValueOfTheBoardsOwnKey) {
  // The name is given in lower case while other tests use "SlotNumber", so the lookup must ignore
  // case. Only 4 of the 16 offered bytes are used.
  const kf::SentRequest sent = request(file_, IOCTL_REG_VALUE_READ, name_input(u"slotnumber"), 16);
  EXPECT_EQ(sent.status(), nt::kSuccess);
  EXPECT_EQ(sent.information(), 4u);
  EXPECT_EQ(reg::number_from_data(sent.output()), 5u);
}

TEST_F(RegistryRequestTest, ReadOfAValueLongerThanTheOutputReportsOverflowAndNothing) {
  // The table in the stored-values test puts this counter array at 64 bytes, so a 63-byte buffer
  // is one byte short. The driver returns overflow and copies nothing.
  const kf::SentRequest sent = request(file_, IOCTL_REG_VALUE_READ, name_input(u"CntrPoHiPeriod"), 63);
  EXPECT_EQ(sent.status(), nt::kBufferOverflow);
  EXPECT_EQ(sent.information(), 0u);
}

TEST_F(RegistryRequestTest, WriteOf144BytesStoresTheSetting) {
  // Four data bytes in a 144-byte input. The stored value must equal the sent bytes exactly.
  const std::vector<std::byte> input = write_input(u"DiPmPortsVal", reg::kBytes, reg::number_data(0x04030201), 144);
  const kf::SentRequest sent = request(file_, IOCTL_REG_VALUE_WRITE, input, 0);
  EXPECT_EQ(sent.status(), nt::kSuccess);
  EXPECT_EQ(value(u"Device000", u"DiPmPortsVal"), reg::number_data(0x04030201));
}

TEST_F(RegistryRequestTest, WriteOfTheDescriptionIsAllowed) {
  const reg::Bytes text = reg::text_data(u"Lab rack 2");
  // The total is exactly the data offset plus the text, with no padding beyond the minimum.
  const kf::SentRequest sent = request(file_, IOCTL_REG_VALUE_WRITE, write_input(u"DeviceDesc", reg::kText, text, kRegValueWriteDataOffset + text.size()), 0);
  EXPECT_EQ(sent.status(), nt::kSuccess);
  EXPECT_EQ(reg::text_from_data(value(u"Device000", u"DeviceDesc")), u"Lab rack 2");
}

// A stored setting is written only with its row's type and at most its
// row's length (DoPortCount bytes for the DO initial state): a longer value
// would stop the next bring-up's loader there and leave every later setting
// at its default. A refused write changes nothing.
struct ValueCase {
  const char* name;
  std::u16string_view value;
  std::uint32_t type;
  // Number of 0x5A data bytes sent for this case.
  std::size_t length;
  nt::Status status;
};

TEST_F(RegistryRequestTest, StoredValuesAreCheckedAgainstTheirRowBeforeAnythingIsWritten) {
  // The DO bound is read from the model, so the cases follow whatever DO port count this board
  // has.
  const std::size_t do_ports = extension(*device_).Model.DoPortCount;
  // Limits are 16 bytes per port array, 64 per counter array, 4 for the interval, one per DO port,
  // and 128 bytes (64 UTF-16 characters) for the description. Wrong types are refused even when
  // the name matches, as "diinverseports" given as a number shows.
  const std::vector<ValueCase> cases = {
      {"a port array of 60,000 bytes", u"DiInversePorts", reg::kBytes, 60000, ResultInvalidArgument},
      {"a port array one byte too long", u"DiInversePorts", reg::kBytes, 17, ResultInvalidArgument},
      {"a port array as text", u"DiInversePorts", reg::kText, 4, ResultInvalidArgument},
      {"a port array as a number", u"diinverseports", reg::kNumber, 4, ResultInvalidArgument},
      {"a counter array one word too long", u"CntrPoHiPeriod", reg::kBytes, 68, ResultInvalidArgument},
      {"the interval one byte too long", u"DiFltBlkIntvl", reg::kBytes, 5, ResultInvalidArgument},
      {"a DO state past the DO ports", u"DoPortInitState", reg::kBytes, do_ports + 1, ResultInvalidArgument},
      {"a description past 64 characters", u"DeviceDesc", reg::kText, 130, ResultInvalidArgument},
      {"a description as bytes", u"DeviceDesc", reg::kBytes, 8, ResultInvalidArgument},
      {"a whole port array", u"DiInversePorts", reg::kBytes, 16, nt::kSuccess},
      {"a shorter port array", u"DiCosChEnabled", reg::kBytes, 1, nt::kSuccess},
      {"a whole counter array", u"CntrPoHiPeriod", reg::kBytes, 64, nt::kSuccess},
      {"one byte per DO port", u"DoPortInitState", reg::kBytes, do_ports, nt::kSuccess},
      {"a description of 64 characters", u"DeviceDesc", reg::kText, 128, nt::kSuccess},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before the write so that a refused case can be checked as changing nothing.
    const reg::Bytes before = value(u"Device000", c.value);
    const reg::Bytes data(c.length, std::byte{0x5A});
    const kf::SentRequest sent =
        request(file_, IOCTL_REG_VALUE_WRITE,
                write_input(c.value, c.type, data, std::max(kRegValueWriteMinInput, kRegValueWriteDataOffset + c.length)),
                0);
    EXPECT_EQ(sent.status(), c.status);
    EXPECT_EQ(value(u"Device000", c.value), nt::is_success(c.status) ? data : before);
  }
}

TEST_F(RegistryRequestTest, WriteOfAnyOtherNameIsRefusedAndWritesNothing) {
  // Identity names and a name not yet in the key are all refused the same way, with the key left
  // as it was.
  for (const std::u16string_view name : {u"DriverName", u"KernelKey", u"BoardID", u"ProductID", u"NewValue"}) {
    const reg::Bytes before = value(u"Device000", name);
    const reg::Bytes text = reg::text_data(u"Evil.DLL");
    const kf::SentRequest sent = request(file_, IOCTL_REG_VALUE_WRITE, write_input(name, reg::kText, text, 160), 0);
    EXPECT_EQ(sent.status(), nt::kAccessDenied);
    EXPECT_EQ(value(u"Device000", name), before);
  }
}

TEST_F(RegistryRequestTest, LocationInformationIsTheBusText) {
  const kf::SentRequest sent = request(file_, IOCTL_GET_LOCATION_INFO, {}, 512);
  EXPECT_EQ(sent.status(), nt::kSuccess);
  EXPECT_EQ(reg::text_from_data(sent.output()), u"PCI bus 1, device 5, function 0");
  // The reported byte count must match the output returned, not the 512 offered.
  EXPECT_EQ(sent.information(), sent.output().size());
}

TEST_F(RegistryRequestTest, RequestsUseThePrivateDeviceNumberNotTheSharedCopy) {
  // Overwrites the shared copy of the device number. The read must still come from this board's
  // own key, which holds slot 5.
  block(*device_).DeviceNumber = 7;
  const kf::SentRequest sent = request(file_, IOCTL_REG_VALUE_READ, name_input(u"SlotNumber"), 4);
  EXPECT_EQ(sent.status(), nt::kSuccess);
  EXPECT_EQ(reg::number_from_data(sent.output()), 5u);
}

TEST_F(RegistryRequestTest, WithoutAWorkItemTheRequestFailsAtOnce) {
  // One work-item creation fails. The request is sent without the helper so its completion can be
  // waited on here.
  kf::inject_failures(kf::FaultPoint::WorkItemCreate, 1);
  const kf::SentRequest sent = bench.send(file_, IOCTL_REG_VALUE_READ, name_input(u"SlotNumber"), 4);
  // Cleared before waiting so that later work items in this test and later tests are not failed.
  kf::clear_injected_failures();
  ASSERT_TRUE(sent.wait());
  EXPECT_EQ(sent.status(), nt::kInsufficientResources);
}

}  // namespace
}  // namespace zyn::sys::test
