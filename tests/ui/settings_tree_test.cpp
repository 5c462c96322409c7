// The tree of setting categories for boards with and without each optional block.
#include <gtest/gtest.h>

#include <cstring>

#include "common/model_table.h"
#include "wnt_dll/settings/settings_tree.h"

namespace zyn::settings {
namespace {

// The six counts tree_for writes into the shared-data block, in the order the cases' brace lists
// use: DI interrupt channels, pattern-match ports, status-change ports, DO ports, DI ports,
// counter channels.
struct Counts {
  std::uint32_t diint, pm, cos, do_ports, di_ports, counters;
};

// Returns the tree as text, one line per entry in tree order: a child is indented two spaces and
// each line ends with its page number, so a child "DI Interrupt" on page 1 reads "  DI Interrupt
// -> 1" and a whole tree compares as one vector.
std::vector<std::string> tree_for(const Counts& counts) {
  // Value-initialized, so every field other than the six counts is zero.
  DEVICE_SHARED_DATA block{};
  block.DiintChannelCount = counts.diint;
  block.DiPmPortCount = counts.pm;
  block.DiCosPortCount = counts.cos;
  block.DoPortCount = counts.do_ports;
  block.DiPortCount = counts.di_ports;
  block.CntrChannelCount = counts.counters;
  std::vector<std::string> lines;
  for (const TreeEntry& entry : settings_tree(block))
    lines.push_back((entry.parent ? "  " : "") + entry.text + " -> " +
                    std::to_string(static_cast<int>(entry.page)));
  return lines;
}

TEST(SettingsTree, FollowsTheBoardsCounts) {
  struct Case {
    const char* name;
    Counts counts;
    std::vector<std::string> lines;
  };
  // In every case Device, Digital Input/Output and Update Firmware stay; DI ports alone, with no
  // DO port, add no entry, while a single DO port adds the initial-status entry.
  const Case cases[] = {
      {"every block",
       {2, 2, 2, 1, 2, 2},
       {"Device -> 0", "Digital Input/Output -> 1", "  DI Interrupt -> 1", "  DI Pattern Match Interrupt -> 2",
        "  DI Status Change Interrupt -> 3", "  DO Port Initial Status -> 4", "  DI Inverse Ports -> 4",
        "Counter -> 5", "  Event Counter -> 5", "  Frequency Measurement -> 6", "Update Firmware -> 7"}},
      {"no optional block", {0, 0, 0, 0, 0, 0}, {"Device -> 0", "Digital Input/Output -> 1", "Update Firmware -> 7"}},
      {"DO ports without DI ports",
       {0, 0, 0, 1, 0, 0},
       {"Device -> 0", "Digital Input/Output -> 1", "  DO Port Initial Status -> 4", "Update Firmware -> 7"}},
      {"DI ports without DO ports", {0, 0, 0, 0, 2, 0}, {"Device -> 0", "Digital Input/Output -> 1", "Update Firmware -> 7"}},
      {"only status change and counters",
       {0, 0, 1, 0, 2, 2},
       {"Device -> 0", "Digital Input/Output -> 1", "  DI Status Change Interrupt -> 3", "Counter -> 5",
        "  Event Counter -> 5", "  Frequency Measurement -> 6", "Update Firmware -> 7"}},
  };
  // The case name goes into the failure message so a mismatch names its case.
  for (const Case& c : cases) EXPECT_EQ(tree_for(c.counts), c.lines) << c.name;
}

TEST(SettingsTree, ExpandsTheTwoParents) {
  DEVICE_SHARED_DATA block{};
  // Only the model table is copied in, at its offset, and every count stays zero; the test expects
  // exactly these two parents expanded, in tree order.
  std::memcpy(reinterpret_cast<char*>(&block) + kModelTableOffset, kModelTable.data(), sizeof kModelTable);
  std::vector<std::string> expanded;
  for (const TreeEntry& entry : settings_tree(block)) {
    if (entry.expanded) expanded.push_back(entry.text);
  }
  EXPECT_EQ(expanded, (std::vector<std::string>{"Digital Input/Output", "Counter"}));
}

}  // namespace
}  // namespace zyn::settings
