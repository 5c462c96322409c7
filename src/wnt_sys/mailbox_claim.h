#pragma once
// Claiming the board's flash mailbox for one command and giving it back, with
// the board's own busy bit deciding whether a command left to it is over.
#include "wnt_sys/device_extension.h"

namespace zyn::sys {

// True when the caller now owns the mailbox.
bool claim_mailbox(DEVICE_EXTENSION& extension);
// Gives the mailbox back: free at once when the board reports it idle (or the
// hardware is gone), else only once the board reports it idle.
void release_mailbox(DEVICE_EXTENSION& extension);

// Owns the mailbox for a scope, when it could be claimed.
class ScopedMailboxClaim {
 public:
  explicit ScopedMailboxClaim(DEVICE_EXTENSION& extension) : extension_(extension), owned_(claim_mailbox(extension)) {}
  ~ScopedMailboxClaim() {
    if (owned_) release_mailbox(extension_);
  }
  ScopedMailboxClaim(const ScopedMailboxClaim&) = delete;
  ScopedMailboxClaim& operator=(const ScopedMailboxClaim&) = delete;
  bool owned() const { return owned_; }

 private:
  DEVICE_EXTENSION& extension_;
  bool owned_;
};

}  // namespace zyn::sys
