#pragma once
// A page for testing the frame alone: it records every call the dialog makes
// into one log shared by all pages, and answers Apply as a test chose.
#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "wnt_dll/settings/page_table.h"
#include "wnt_dll/settings/template_page.h"

namespace zyn::test {

// What the pages were asked, in order: "make 4", "Init 4 vs 2", "Create 4",
// "SetUpdateMode 4 3", "Show 4 1", "Apply 4 3", "destroy 4".
class PageLog {
 public:
  void add(std::string line);
  std::vector<std::string> lines() const;
  // The lines that start with `prefix`.
  std::vector<std::string> lines_starting(const std::string& prefix) const;
  void clear();

  // Whether the page in each slot fails its Apply.
  std::array<bool, settings::kPageSlotCount> fail_apply{};

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The log every recording page writes to.
PageLog& page_log();

// A page table whose every slot holds a recording page.
const settings::PageTable& recording_pages();

}  // namespace zyn::test
