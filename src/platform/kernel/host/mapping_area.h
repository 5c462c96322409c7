#pragma once
// The address space a client process set aside for the host's mappings. The
// host chooses each mapping's place in it itself, so that a mapping the driver
// makes during a call needs no answer from the client.
#include <cstdint>
#include <map>

namespace zyn::khost {

class MappingArea {
 public:
  // The largest area a client may set aside.
  static constexpr std::uint64_t kMaxLength = std::uint64_t{1} << 36;

  // Whether a client's area can be used: page-aligned start and length, not
  // empty, at most kMaxLength, not wrapping around.
  static bool valid(std::uint64_t start, std::uint64_t length);

  // No area: nothing can be placed.
  MappingArea() = default;
  // An area valid() accepts.
  MappingArea(std::uint64_t start, std::uint64_t length);

  // The address of a free place for length bytes (rounded up to pages), taken;
  // 0 when there is none.
  std::uint64_t take(std::uint64_t length);
  // Frees a place take() gave (the same address and length).
  void give_back(std::uint64_t address, std::uint64_t length);

 private:
  std::map<std::uint64_t, std::uint64_t> free_;  // start -> length, never adjacent
};

}  // namespace zyn::khost
