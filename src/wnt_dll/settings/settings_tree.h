#pragma once
// The tree of setting categories the dialog shows on its left, made from the
// counts of the board's shared block: every item names the page it shows (two
// items may show the same page) and its parent item.
#include <optional>
#include <string>
#include <vector>

#include "common/shared_block.h"
#include "wnt_dll/settings/page_table.h"

namespace zyn::settings {

struct TreeEntry {
  std::string text;
  std::optional<std::size_t> parent;  // index of the parent entry; none: at the root
  PageSlot page;
  bool expanded;  // expanded once its children are in
};

// The items in the order they are appended; the first is selected when the dialog opens.
std::vector<TreeEntry> settings_tree(const DEVICE_SHARED_DATA& block);

}  // namespace zyn::settings
