#include "wnt_sys/mailbox_claim.h"

#include "common/board_registers.h"
#include "wnt_sys/flash_mailbox.h"
#include "wnt_sys/object_lock.h"

namespace zyn::sys {
namespace {

// Whether the board reports its mailbox idle; true when the hardware is gone,
// since no command of it is left then. Read under the interrupt lock, the lock
// under which release-hardware marks the windows gone.
bool board_mailbox_idle(DEVICE_EXTENSION& extension) {
  ObjectLock lock(*extension.InterruptObject);
  if (extension.HardwareReady != 1) return true;
  return !flash_busy(flash_status(extension.Windows[board_regs::kFlashWindow].Va));
}

}  // namespace

bool claim_mailbox(DEVICE_EXTENSION& extension) {
  return extension.FlashMailbox.try_claim([&extension] { return board_mailbox_idle(extension); });
}

void release_mailbox(DEVICE_EXTENSION& extension) { extension.FlashMailbox.release(board_mailbox_idle(extension)); }

}  // namespace zyn::sys
