#pragma once
// Where changed settings go, as the two check boxes of the dialog choose:
// bit 0 the board at once, bit 1 the system database.
#include <cstdint>

namespace zyn::settings {

using UpdateMask = std::uint32_t;
inline constexpr UpdateMask UpdateDevice = 1;
inline constexpr UpdateMask UpdateSystemDatabase = 2;

}  // namespace zyn::settings
