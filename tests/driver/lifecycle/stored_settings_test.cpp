// Stored settings: published for a new board, loaded at every later start in
// order up to the first value that fails, and the DO initial state put on the
// outputs at the first power-up only.
#include "lifecycle_fixture.h"

namespace zyn::sys::test {
namespace {

// A value of length bytes, all set to byte.
reg::Bytes filled(std::size_t length, std::uint8_t byte) { return reg::Bytes(length, std::byte{byte}); }

class StoredSettingsTest : public LifecycleTest {
 protected:
  // A board brought up once (publishing its key) and stopped.
  kf::Device& known_board(std::uint8_t power_up = 0x00) {
    board::BoardConfig c = config(5);
    c.power_up = power_up;
    board_ = &add_board(c);
    // The first start publishes Device000. The board is then stopped so a test can change stored
    // values before the next start loads them.
    kf::Device& device = add_started(*board_);
    bench.stop_device(device);
    return device;
  }
  // Set by known_board, and valid only after it has been called.
  board::Board* board_ = nullptr;
};

TEST_F(StoredSettingsTest, LoadStopsAtAMissingValue) {
  kf::Device& device = known_board();
  set_value(u"Device000", u"DiintTrigEdge", reg::kBytes, filled(16, 2));
  set_value(u"Device000", u"DiCosChEnabled", reg::kBytes, filled(16, 0x0F));
  // DiPmChEnabled is loaded after the two values above and before DiPmPortsVal. Deleting it ends
  // the load there, so the DiPmPortsVal written next is never read.
  ASSERT_EQ(db().delete_value(key(u"Device000"), u"DiPmChEnabled"), nt::kSuccess);
  set_value(u"Device000", u"DiPmPortsVal", reg::kBytes, filled(16, 0x77));

  ASSERT_EQ(bench.start_device(device), nt::kSuccess);
  EXPECT_EQ(block(device).DiintTrigEdge[0], 2);
  EXPECT_EQ(block(device).DiintTrigEdge[15], 2);
  EXPECT_EQ(block(device).DiCosChEnabled[1], 0x0F);
  EXPECT_EQ(block(device).DiPmPortsVal[0], 0) << "values after the missing one keep their defaults";
  EXPECT_EQ(block(device).DeviceNumber, 0);
}

TEST_F(StoredSettingsTest, LoadStopsAtAValueLongerThanItsField) {
  kf::Device& device = known_board();
  set_value(u"Device000", u"DiPmPortsVal", reg::kBytes, filled(16, 0x33));
  // Two bytes is longer than the DO state field for this board. Loading stops at this value, so
  // DiInversePorts after it keeps 0 and no DO output is driven.
  set_value(u"Device000", u"DoPortInitState", reg::kBytes, filled(2, 0x44));
  set_value(u"Device000", u"DiInversePorts", reg::kBytes, filled(16, 0x55));

  ASSERT_EQ(bench.start_device(device), nt::kSuccess);
  EXPECT_EQ(block(device).DiPmPortsVal[3], 0x33);
  EXPECT_EQ(block(device).DoPortState[0], 0);
  EXPECT_EQ(block(device).DiInversePorts[0], 0);
  EXPECT_EQ(board_->do_output(0), 0);
}

TEST_F(StoredSettingsTest, ShorterValueOverwritesOnlyItsOwnLength) {
  kf::Device& device = known_board();
  // A 4-byte number fills only element 0 of the array. Element 1 keeps its bring-up default of
  // 160.
  set_value(u"Device000", u"CntrPoHiPeriod", reg::kBytes, reg::number_data(500));
  ASSERT_EQ(bench.start_device(device), nt::kSuccess);
  const CounterPropertyArray& hi = block(device).CntrPropertyArrays[18];
  EXPECT_EQ(hi[0], 500u);
  EXPECT_EQ(hi[1], 160u);
}

TEST_F(StoredSettingsTest, RestartReloadsSettingsAndKeepsTheNumberAndIdentity) {
  kf::Device& device = known_board();
  set_value(u"Device000", u"CntrEcClkPolarity", reg::kBytes, filled(64, 0));
  set_value(u"Device000", u"CntrPoOutSigType", reg::kBytes, filled(64, 1));
  set_value(u"Device000", u"DriverName", reg::kText, reg::text_data(u"Kept.DLL"));
  set_value(u"Device000", u"SlotNumber", reg::kNumber, reg::number_data(99));
  ASSERT_EQ(bench.start_device(device), nt::kSuccess);
  EXPECT_EQ(block(device).DeviceNumber, 0);
  EXPECT_EQ(block(device).CntrPropertyArrays[2][0], 0u);
  // Four bytes of 0x01 read as one 32-bit element give 0x01010101.
  EXPECT_EQ(block(device).CntrPropertyArrays[22][0], 0x01010101u);
  // Bring-up defaults of arrays without a stored value, counters beyond the model's two included.
  EXPECT_EQ(block(device).CntrPropertyArrays[5][15], 631u + 15u);
  EXPECT_EQ(block(device).CntrPropertyArrays[11][9], 4000000000u);
  EXPECT_EQ(block(device).FwChunkSize, 4096u);
  // Identity values are rewritten, the rest of the key is left alone.
  EXPECT_EQ(number_value(u"Device000", u"SlotNumber"), 3u);
  EXPECT_EQ(reg::text_from_data(value(u"Device000", u"DriverName")), u"Kept.DLL");
}

TEST_F(StoredSettingsTest, InitOnLoadPutsTheStoredOutputsOnTheBoardAtFirstPowerUpOnly) {
  kf::Device& device = known_board();
  set_value(u"Device000", u"DoPortInitState", reg::kBytes, filled(1, 0x5A));
  ASSERT_EQ(bench.start_device(device), nt::kSuccess);
  EXPECT_EQ(block(device).InitOnLoad, 1u);
  EXPECT_EQ(board_->do_output(0), 0x5A);

  // Drives the DO port directly through mapped window 1, so the wake below can be checked for not
  // restoring 0x5A.
  kf::write_register_u8(extension(device).Windows[1].Va, kDoRegOffset, 0x11);
  bench.sleep_device(device);
  ASSERT_EQ(bench.wake_device(device), nt::kSuccess);
  EXPECT_EQ(board_->do_output(0), 0x11) << "return from sleep writes nothing";
}

TEST_F(StoredSettingsTest, InitOnLoadZeroLeavesTheOutputsAlone) {
  // With this power-up setting InitOnLoad comes out 0. The stored state is then loaded into the
  // block but never written to the outputs.
  kf::Device& device = known_board(board_regs::io::kPowerUpOutputsKept);
  set_value(u"Device000", u"DoPortInitState", reg::kBytes, filled(1, 0x5A));
  ASSERT_EQ(bench.start_device(device), nt::kSuccess);
  EXPECT_EQ(block(device).InitOnLoad, 0u);
  EXPECT_EQ(number_value(u"Device000", u"InitOnLoad"), 0u);
  EXPECT_EQ(block(device).DoPortState[0], 0x5A);
  EXPECT_EQ(board_->do_output(0), 0);
}

}  // namespace
}  // namespace zyn::sys::test
