#pragma once
// Memory the kernel host shares with client processes: a memfd sized once and
// locked that way.
//
// A client receives such memory as a descriptor: a copy of the memfd when it
// may write, a read-only reopen when it may only read. The memfd is therefore
// made so that no client which is not root can turn what it received into more:
//  - sealed against shrinking and growing, and its seals locked (F_SEAL_SEAL),
//    so that no holder can resize it under another's mapping (SIGBUS there) or
//    add a write seal that breaks every later writable mapping;
//  - mode 0400 on its inode, so that a read-only descriptor cannot be reopened
//    for writing through /proc/self/fd (nor by another user for reading). A
//    client running as the kernel host's own user could change the mode back;
//    such a client can reach the host's memory in other ways anyway, which is
//    why the host runs under a user of its own.
#include <cstddef>

namespace zyn::platform {

// A new shared memory object of length bytes, close-on-exec; -1 with errno set
// when it cannot be made.
int make_shared_memory(const char* name, std::size_t length);
// A new descriptor of a shared memory object, opened for reading only (a client
// cannot reopen it for writing: see above); -1 with errno set when it cannot be made.
int reopen_read_only(int memfd);

}  // namespace zyn::platform
