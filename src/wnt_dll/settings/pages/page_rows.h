#pragma once
// The two rows of a digital-I/O page: every row is hidden, then as many rows
// as the board has (at most two) are shown.
#include <array>
#include <cstddef>

#include "platform/ui/window.h"

namespace zyn::settings {

template <std::size_t N>
void show_rows(ui::Window& window, const std::array<std::array<int, N>, 2>& rows, unsigned count) {
  for (const auto& row : rows) {
    for (int id : row) window.show(id, false);
  }
  for (std::size_t r = 0; r < rows.size() && r < count; ++r) {
    for (int id : rows[r]) window.show(id, true);
  }
}

}  // namespace zyn::settings
