/*
 * Writes and reads the flash user area. Each request first claims the mailbox, gives its command,
 * then waits a fixed count of register reads instead of polling. A write first reads the image
 * header at flash offset 0 and refuses when that image reaches into the user area. Otherwise it
 * writes the input at kUserArea and checks the status word. A read asks for the tag plus the
 * wanted bytes, checks the first word against the caller's tag, then copies the bytes that follow
 * the tag. A status still busy after the wait fails either request.
 */
#include "wnt_sys/flash_user_area.h"

#include <algorithm>

#include "common/board_registers.h"
#include "common/firmware_package.h"
#include "common/request_buffers.h"
#include "common/result_code.h"
#include "platform/kernel/registers.h"
#include "wnt_sys/flash_mailbox.h"
#include "wnt_sys/mailbox_claim.h"

namespace zyn::sys {
namespace {

namespace flash = board_regs::flash;

// These checks stop the build if the request struct or the tag-plus-data layout stops matching the
// area size.
static_assert(flash::kUserAreaSize == sizeof(UserAreaWriteInput));
static_assert(flash::kUserAreaSize == flash::kUserAreaTagSize + kUserAreaDataBytes);

// The time the board takes for a user-area command: this many byte reads of
// the board-identity register.
inline constexpr std::uint32_t kDelayReads = 50'000;

// The wait is a count of register reads, not a clock time. Their results are thrown away.
void wait_for_board(const DEVICE_EXTENSION& extension) {
  const void* identification = extension.Windows[board_regs::kIdentificationWindow].Va;
  for (std::uint32_t i = 0; i < kDelayReads; ++i) kf::read_register_u8(identification, board_regs::ident::kSwitch);
}

void* flash_window(const RequestContext& context) {
  return context.extension.Windows[board_regs::kFlashWindow].Va;
}

enum class ImageAtZero { None, OverUserArea, BoardBusy };

// An image of 2 MiB or more is written from flash offset 0 and holds the
// bytes of the user area: a user-area write into it would make the next cold
// reset reject the image of the last download. Its header at offset 0 tells.
ImageAtZero image_at_zero(const RequestContext& context) {
  start_flash_read(flash_window(context), flash::kFirmwareImage0, firmware::kImageHeaderBytes);
  wait_for_board(context.extension);
  // Still busy after the wait, the header bytes are not read. The result is BoardBusy, which the
  // caller turns into a failure.
  if (flash_busy(flash_status(flash_window(context)))) return ImageAtZero::BoardBusy;
  if (read_flash_data_u32(flash_window(context), 0) != firmware::kImageMagic) return ImageAtZero::None;
  // The word at offset 8 is taken as the image length. The end is computed in 64 bits, so a large
  // length cannot wrap round to a small end.
  const std::uint64_t image_end = std::uint64_t{flash::kFirmwareImage0} + firmware::kImageHeaderBytes +
                                  read_flash_data_u32(flash_window(context), 8);
  return image_end > flash::kUserArea ? ImageAtZero::OverUserArea : ImageAtZero::None;
}

}  // namespace

nt::Status user_area_write(RequestContext& context) {
  ScopedMailboxClaim mailbox(context.extension);
  if (!mailbox.owned()) return ResultBoardCommandFailed;
  // The claim taken above covers both the header read and the write that follows.
  switch (image_at_zero(context)) {
    case ImageAtZero::BoardBusy: return ResultBoardCommandFailed;
    case ImageAtZero::OverUserArea: return ResultValueNotAllowed;
    case ImageAtZero::None: break;
  }
  // Shorter input is written as it is, and longer input is cut to kUserAreaSize.
  const std::size_t length = std::min<std::size_t>(context.input.size(), flash::kUserAreaSize);
  start_flash_write(flash_window(context), flash::kUserArea, context.input.first(length));
  wait_for_board(context.extension);
  const std::uint32_t status = flash_status(flash_window(context));
  // A busy status and a status without the write-ok bit both fail the request.
  if (flash_busy(status) || !flash_write_succeeded(status)) return ResultBoardCommandFailed;
  return nt::kSuccess;
}

nt::Status user_area_read(RequestContext& context) {
  ScopedMailboxClaim mailbox(context.extension);
  if (!mailbox.owned()) return ResultBoardCommandFailed;
  const std::uint32_t tag = read_u32(context.input, offsetof(UserAreaReadInput, Tag));
  // The byte count is the smaller of the output size and kUserAreaDataBytes. An empty output still
  // reads and checks the tag.
  const auto wanted = static_cast<std::uint32_t>(std::min<std::size_t>(context.output.size(), kUserAreaDataBytes));
  start_flash_read(flash_window(context), flash::kUserArea, flash::kUserAreaTagSize + wanted);
  wait_for_board(context.extension);
  if (flash_busy(flash_status(flash_window(context)))) return ResultBoardCommandFailed;
  // On a tag mismatch the output is left untouched and information stays unset.
  if (read_flash_data_u32(flash_window(context), 0) != tag) return ResultBoardReplyMismatch;
  for (std::uint32_t i = 0; i < wanted; ++i)
    context.output[i] = std::byte{read_flash_data_u8(flash_window(context), flash::kUserAreaTagSize + i)};
  context.information = wanted;
  return nt::kSuccess;
}

}  // namespace zyn::sys
