#pragma once
// The small tree of the counter pages: "Counter0" and "Counter1", their item
// data the counter number; "Counter0" is selected.
#include "platform/ui/window.h"

namespace zyn::settings {

inline void fill_counter_tree(ui::Window& window, int tree) {
  const ui::TreeItem first = window.tree_append(tree, nullptr, "Counter0", 0);
  window.tree_append(tree, nullptr, "Counter1", 1);
  window.tree_select(tree, first);
}

}  // namespace zyn::settings
