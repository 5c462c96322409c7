// The board's stored settings through the library: a fresh board's stored
// copies read back as the driver published them, a reset with reload brings
// every stored counter setting to the board, and an over-long stored write is
// cut so that the driver still loads every setting at the next start.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "function_fixture.h"

namespace zyn::test {
namespace {

using StoredSettings = BoardFunctions;

// Copies the raw bytes of each element in host byte order, so bytes<std::uint32_t>({1, 1}) is 8
// bytes and bytes<double> of two values is 16, matching property reads byte for byte.
template <class T>
std::vector<std::uint8_t> bytes(std::initializer_list<T> list) {
  std::vector<std::uint8_t> data(list.size() * sizeof(T));
  std::memcpy(data.data(), std::data(list), data.size());
  return data;
}

// handle picks which fixture handle reads the setting; length is the exact byte count a read must
// return.
struct Setting {
  ZynHandle StoredSettings::*handle;
  uint32_t id;
  uint32_t length;
};

// The settings of both functions that have a current value and a stored copy.
constexpr Setting kSettings[] = {
    {&StoredSettings::reader_dio, ZYN_PROP_DIINT_TRIG_EDGE, 16},
    {&StoredSettings::reader_dio, ZYN_PROP_DI_COS_CH_ENABLED, 16},
    {&StoredSettings::reader_dio, ZYN_PROP_DI_PM_CH_ENABLED, 16},
    {&StoredSettings::reader_dio, ZYN_PROP_DI_PM_PORTS_VAL, 2},
    {&StoredSettings::reader_counter, ZYN_PROP_CNTR_EC_CLK_POLARITY, 8},
    {&StoredSettings::reader_counter, ZYN_PROP_CNTR_EC_GATE_POLARITY, 8},
    {&StoredSettings::reader_counter, ZYN_PROP_CNTR_EC_GATE_ENABLED, 8},
    {&StoredSettings::reader_counter, ZYN_PROP_CNTR_PO_GATE_ENABLED, 8},
    {&StoredSettings::reader_counter, ZYN_PROP_CNTR_PO_GATE_POLARITY, 8},
    {&StoredSettings::reader_counter, ZYN_PROP_CNTR_PO_HI_PERIOD, 16},
    {&StoredSettings::reader_counter, ZYN_PROP_CNTR_PO_LO_PERIOD, 16},
};

// current reads the value on the board through property_read; stored reads the stored copy through
// property_read_stored, both through the same helper.
class StoredCopies : public StoredSettings {
 public:
  std::vector<std::uint8_t> current(const Setting& s) { return read(s, true); }
  std::vector<std::uint8_t> stored(const Setting& s) { return read(s, false); }

 private:
  std::vector<std::uint8_t> read(const Setting& s, bool board) {
    // Prefilled with a non-zero byte so any byte the library fails to write shows up as a mismatch
    // instead of matching by chance.
    std::vector<std::uint8_t> value(s.length, 0xEE);
    std::uint32_t length = 0;
    const ZynResult result =
        board ? zyn.property_read(this->*s.handle, s.id, s.length, value.data(), &length, nullptr)
              : zyn.property_read_stored(this->*s.handle, s.id, s.length, value.data(), &length);
    // EXPECT rather than ASSERT, so a failed read still returns its buffer and a loop over
    // settings goes on; the id labels the failure.
    EXPECT_EQ(result, ZYN_RESULT_OK) << s.id;
    EXPECT_EQ(length, s.length) << s.id;
    return value;
  }
};

// A linear search of kSettings; an id not in the table, such as ZYN_PROP_DI_INVERSE_PORTS, throws
// std::invalid_argument.
const Setting& setting(uint32_t id) {
  for (const Setting& s : kSettings)
    if (s.id == id) return s;
  throw std::invalid_argument("no such setting");
}

TEST_F(StoredCopies, AFreshBoardsStoredValuesReadAsTheDriverPublishedThem) {
  // Every stored copy must equal the current value before any specific values are pinned below.
  for (const Setting& s : kSettings) EXPECT_EQ(stored(s), current(s)) << s.id;

  std::vector<std::uint8_t> rising_at_interrupts(16, 0);
  // 16 bytes with bytes 0 and 8 set to 1, the expected stored trigger-edge value.
  rising_at_interrupts[0] = rising_at_interrupts[8] = 1;
  EXPECT_EQ(stored(setting(ZYN_PROP_DIINT_TRIG_EDGE)), rising_at_interrupts);
  EXPECT_EQ(stored(setting(ZYN_PROP_CNTR_EC_CLK_POLARITY)), bytes<std::uint32_t>({1, 1}));
  EXPECT_EQ(stored(setting(ZYN_PROP_CNTR_EC_GATE_POLARITY)), bytes<std::uint32_t>({1, 1}));
  EXPECT_EQ(stored(setting(ZYN_PROP_CNTR_PO_HI_PERIOD)), bytes<double>({160 * 5e-8, 160 * 5e-8}));
  EXPECT_EQ(stored(setting(ZYN_PROP_CNTR_PO_LO_PERIOD)), bytes<double>({40 * 5e-8, 40 * 5e-8}));
}

// Stored values are set apart from the published ones, every current counter value is moved away
// from its stored one, and a reset through the controller must bring the stored values back.
TEST_F(StoredCopies, AResetWithReloadLeavesEveryCounterSettingAtItsStoredValue) {
  // Stored values that differ from the published ones.
  const auto clock = bytes<std::uint32_t>({0, 1});
  const auto output_gate = bytes<std::uint32_t>({1, 0});
  ASSERT_EQ(zyn.property_write_stored(counter, ZYN_PROP_CNTR_EC_CLK_POLARITY, 8, clock.data()), ZYN_RESULT_OK);
  ASSERT_EQ(zyn.property_write_stored(counter, ZYN_PROP_CNTR_PO_GATE_ENABLED, 8, output_gate.data()), ZYN_RESULT_OK);
  const std::array<std::uint32_t, 2> stored_high{20, 400};
  // Written straight into the board key as two counts; reading it back gives doubles, so {20, 400}
  // becomes 20 * 5e-8 and 400 * 5e-8.
  store_setting(u"CntrPoHiPeriod", std::as_bytes(std::span(stored_high)));

  // The board's current values changed away from every stored one.
  const auto negative = bytes<std::uint32_t>({0, 0});
  const auto enabled = bytes<std::uint32_t>({1, 1});
  ASSERT_EQ(zyn.property_write(counter, ZYN_PROP_CNTR_EC_CLK_POLARITY, 8, negative.data(), 0), ZYN_RESULT_OK);
  ASSERT_EQ(zyn.property_write(counter, ZYN_PROP_CNTR_EC_GATE_POLARITY, 8, negative.data(), 0), ZYN_RESULT_OK);
  ASSERT_EQ(zyn.property_write(counter, ZYN_PROP_CNTR_EC_GATE_ENABLED, 8, enabled.data(), 0), ZYN_RESULT_OK);
  ASSERT_EQ(zyn.property_write(counter, ZYN_PROP_CNTR_PO_GATE_ENABLED, 8, negative.data(), 0), ZYN_RESULT_OK);
  ASSERT_EQ(zyn.property_write(counter, ZYN_PROP_CNTR_PO_GATE_POLARITY, 8, enabled.data(), 0), ZYN_RESULT_OK);
  const std::array<std::uint32_t, 2> periods{1000, 1000};
  set_counter_property_directly(ZYN_PROP_CNTR_PO_HI_PERIOD, periods);
  set_counter_property_directly(ZYN_PROP_CNTR_PO_LO_PERIOD, periods);

  // A reset through the reader handle is refused, so only the controller's reset can account for
  // the restored values.
  EXPECT_EQ(zyn.reset(reader, 1), ZYN_RESULT_NO_CONTROL_ACCESS);
  ASSERT_EQ(zyn.reset(controller, 1), ZYN_RESULT_OK);
  for (const Setting& s : kSettings) {
    // Only counter settings are compared; DIO settings are not part of this reset check.
    if (s.handle == &StoredSettings::reader_counter) {
      EXPECT_EQ(current(s), stored(s)) << s.id;
    }
  }
  EXPECT_EQ(current(setting(ZYN_PROP_CNTR_EC_CLK_POLARITY)), clock);
  // Gate polarity got no new stored value, so it returns to the published {1, 1} rather than
  // keeping the written {0, 0}.
  EXPECT_EQ(current(setting(ZYN_PROP_CNTR_EC_GATE_POLARITY)), bytes<std::uint32_t>({1, 1}));
  EXPECT_EQ(current(setting(ZYN_PROP_CNTR_PO_GATE_ENABLED)), output_gate);
  EXPECT_EQ(current(setting(ZYN_PROP_CNTR_PO_HI_PERIOD)), bytes<double>({20 * 5e-8, 400 * 5e-8}));
  EXPECT_EQ(current(setting(ZYN_PROP_CNTR_PO_LO_PERIOD)), bytes<double>({40 * 5e-8, 40 * 5e-8}));
}

// A stored gate polarity of 7 is refused during the reload, so the current value stays at the
// written {0, 0}, yet the low period stored after it still loads.
TEST_F(StoredCopies, AStoredValueTheSettingWouldRefuseStaysOffTheBoard) {
  const std::array<std::uint32_t, 2> not_a_polarity{7, 0};
  store_setting(u"CntrEcGatePolarity", std::as_bytes(std::span(not_a_polarity)));
  const auto negative = bytes<std::uint32_t>({0, 0});
  ASSERT_EQ(zyn.property_write(counter, ZYN_PROP_CNTR_EC_GATE_POLARITY, 8, negative.data(), 0), ZYN_RESULT_OK);
  const std::array<std::uint32_t, 2> stored_low{30, 50};
  store_setting(u"CntrPoLoPeriod", std::as_bytes(std::span(stored_low)));

  ASSERT_EQ(zyn.reset(controller, 1), ZYN_RESULT_OK);
  EXPECT_EQ(current(setting(ZYN_PROP_CNTR_EC_GATE_POLARITY)), negative);
  EXPECT_EQ(current(setting(ZYN_PROP_CNTR_PO_LO_PERIOD)), bytes<double>({30 * 5e-8, 50 * 5e-8}))
      << "the settings after it are restored";
}

// Writes stored values that are longer than the setting, then checks what the database kept and
// that settings stored afterwards still load at the next start.
TEST_F(StoredCopies, AnOverlongStoredPatternValueIsCutSoEveryLaterSettingLoads) {
  std::array<std::uint8_t, 20> pattern{};
  // The pattern counts up from 0xA0, so the first two bytes read back after the restart are 0xA0
  // and 0xA1.
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(0xA0 + i);
  ASSERT_EQ(zyn.property_write_stored(dio, ZYN_PROP_DI_PM_PORTS_VAL, 20, pattern.data()), ZYN_RESULT_OK);
  const std::array<std::uint8_t, 2> mask{0x0F, 0xF0};
  ASSERT_EQ(zyn.property_write_stored(dio, ZYN_PROP_DI_INVERSE_PORTS, 2, mask.data()), ZYN_RESULT_OK);
  const auto negative = bytes<std::uint32_t>({0, 0});
  ASSERT_EQ(zyn.property_write_stored(counter, ZYN_PROP_CNTR_EC_GATE_POLARITY, 8, negative.data()), ZYN_RESULT_OK);
  const std::array<std::uint8_t, 1> do_state{0x5A};
  ASSERT_EQ(zyn.property_write_stored(dio, ZYN_PROP_DO_PORT_INIT_STATE, 4, do_state.data()), ZYN_RESULT_OK);

  {
    reg::Database database;
    reg::Key key;
    ASSERT_EQ(database.open_key(kBoardKey, reg::Disposition::kOpenExisting, key), 0u);
    std::array<std::byte, 64> data{};
    reg::ValueInfo info;
    ASSERT_EQ(database.query_value(key, u"DiPmPortsVal", data, info), 0u);
    // The 20-byte write was kept as 16 bytes.
    EXPECT_EQ(info.length, 16u);
    ASSERT_EQ(database.query_value(key, u"DoPortInitState", data, info), 0u);
    EXPECT_EQ(info.length, 1u) << "one byte per DO port";
  }

  restart_board();
  EXPECT_EQ(current(setting(ZYN_PROP_DI_PM_PORTS_VAL)), (std::vector<std::uint8_t>{0xA0, 0xA1}));
  EXPECT_EQ(current(setting(ZYN_PROP_CNTR_EC_GATE_POLARITY)), negative) << "settings after it are loaded too";
  // The loaded inversion mask applies to the DI ports at once.
  kernel_host.admin()->set_di(kBoardAddress, 0, 0x00);
  kernel_host.admin()->set_di(kBoardAddress, 1, 0x00);
  std::array<std::uint8_t, 2> ports{};
  ASSERT_EQ(fn.di_read(reader_dio, 0, 2, ports.data()), ZYN_RESULT_OK);
  EXPECT_EQ(ports, mask);
}

}  // namespace
}  // namespace zyn::test
