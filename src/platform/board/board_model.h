#pragma once
// What this board carries, taken from the model description the driver
// publishes, so the simulated board and the driver cannot disagree.
#include <cstddef>

#include "common/board_registers.h"
#include "common/model_table.h"

namespace zyn::board {

inline constexpr auto kModel = model_table_detail::describe_model();
inline constexpr std::size_t kDoPortCount = kModel.DoPortCount;
inline constexpr std::size_t kDiPortCount = kModel.DiPortCount;
inline constexpr std::size_t kCounterCount = kModel.CntrChannelCount;

static_assert(kModel.WindowCount == board_regs::kWindowCount);
static_assert(kDoPortCount <= board_regs::io::kDoPortCapacity);
static_assert(board_regs::io::int_block(kDiPortCount) <= board_regs::io::kCounterBlocks);
static_assert(kCounterCount <= board_regs::io::kCounterBlockCapacity);

// Window lengths: each covers its registers and is a whole number of pages.
inline constexpr std::uint64_t kIdentificationWindowLength = 0x1000;
inline constexpr std::uint64_t kIoWindowLength = 0x2000;
inline constexpr std::uint64_t kClientWindowLength = 0x1000;
inline constexpr std::uint64_t kFlashWindowLength = 0x2000;

static_assert(kIdentificationWindowLength >= board_regs::ident::kMinLength);
static_assert(kIoWindowLength >= board_regs::io::kMinLength);
static_assert(kFlashWindowLength >= board_regs::flash::kMinLength);

}  // namespace zyn::board
