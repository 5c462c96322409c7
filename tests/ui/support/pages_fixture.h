#pragma once
// The settings dialog's pages against the simulated board: the board's
// current and stored property values read and set through the library, zyn
// run as a user runs it, and typing into a page's edit box.
#include <cstdint>
#include <string>
#include <vector>

#include "support/dialog_fixture.h"

namespace zyn::test {

class PagesTest : public SettingsDialogTest {
 protected:
  // The board's digital-I/O or counter function, through the control handle.
  ZynHandle function(uint32_t kind) const;
  // A property's value: the board's current one or the stored copy, `length` bytes.
  std::vector<uint8_t> get(ZynHandle function, uint32_t id, uint32_t length, bool stored) const;
  // Sets a property on the board (stored false) or its stored copy; expects success.
  void set(ZynHandle function, uint32_t id, const std::vector<uint8_t>& value, bool stored) const;
  static std::vector<uint8_t> words(const std::vector<uint32_t>& values);

  // The value `zyn prop 0 get NAME [--stored]` prints.
  static std::string zyn_prop_get(const std::string& name, bool stored);

  // Clicks edit box `edit` of the shown page, replaces its text and clicks
  // `next` so the box loses the focus (the page handles that before the call returns).
  static void type_into(int template_id, int edit, const std::string& text, int next);
  static std::string text_of(int template_id, int id);
  static bool checked(int template_id, int id);
  static bool enabled(int template_id, int id);
  static bool shown(int template_id, int id);
  static std::string caption_of(int template_id, int id);
};

}  // namespace zyn::test
