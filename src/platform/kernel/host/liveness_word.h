#pragma once
// The first word of the kernel host's liveness page (liveness_page.h): the
// lock word of a robust, process-shared mutex that a thread of the host holds
// for as long as the host instance serves. While it is held, the word carries
// the holder's thread id. When the host stops in order, the holder lets the
// mutex go (the word becomes 0); when the host process dies in any way, the
// system marks the mutex as left by a dead owner, which clears the thread id.
// A client that maps the page read-only therefore tells, with one load and no
// system call, whether the host instance that gave it the page still runs.
#include <cstddef>
#include <cstdint>

namespace zyn::host_protocol {

inline constexpr std::size_t kLivenessPageSize = 4096;
// The word's place in the page.
inline constexpr std::size_t kLivenessWordOffset = 0;
// The bits of the lock word that hold the owner's thread id.
inline constexpr std::uint32_t kLivenessOwnerMask = 0x3FFFFFFF;

// Whether a lock word read from the page names a living holder.
constexpr bool liveness_word_held(std::uint32_t word) { return (word & kLivenessOwnerMask) != 0; }

}  // namespace zyn::host_protocol
