#include "support/pages_fixture.h"

#include <wx/textctrl.h>

#include <cstring>

namespace zyn::test {

ZynHandle PagesTest::function(uint32_t kind) const {
  ZynHandle handle = nullptr;
  auto* get_func = host.slot<ZynResult(ZynHandle, uint32_t, uint32_t, ZynHandle*)>(ZYN_SLOT_DEVICE_GET_FUNC_HANDLE);
  // Function index 0 only; a failure throws so no test goes on with a null function handle.
  if (get_func(device, kind, 0, &handle) != ZYN_RESULT_OK) throw std::runtime_error("no function handle");
  return handle;
}

std::vector<uint8_t> PagesTest::get(ZynHandle handle, uint32_t id, uint32_t length, bool stored) const {
  // Prefilled with a filler byte instead of zeros, then cut to min(length, data_length): asked for
  // 8 bytes with 4 reported, 4 are returned, and a reported length above 8 keeps all 8.
  std::vector<uint8_t> value(length, 0xEE);
  uint32_t data_length = 0;
  ZynResult result = 0;
  if (stored) {
    result = host.slot<decltype(ZynPropertyReadFromRegistry)>(ZYN_SLOT_PROPERTY_READ_FROM_REGISTRY)(
        handle, id, length, value.data(), &data_length);
  } else {
    result = host.slot<decltype(ZynPropertyRead)>(ZYN_SLOT_PROPERTY_READ)(handle, id, length, value.data(),
                                                                          &data_length, nullptr);
  }
  // EXPECT lets the test go on; data_length may then stay 0, giving an empty value.
  EXPECT_EQ(result, ZYN_RESULT_OK) << "property " << id << (stored ? " stored" : "");
  value.resize(std::min(length, data_length));
  return value;
}

void PagesTest::set(ZynHandle handle, uint32_t id, const std::vector<uint8_t>& value, bool stored) const {
  const auto length = static_cast<uint32_t>(value.size());
  ZynResult result = 0;
  if (stored) {
    result = host.slot<decltype(ZynPropertyWriteToRegistry)>(ZYN_SLOT_PROPERTY_WRITE_TO_REGISTRY)(handle, id, length,
                                                                                                value.data());
  } else {
    result = host.slot<decltype(ZynPropertyWrite)>(ZYN_SLOT_PROPERTY_WRITE)(handle, id, length, value.data(), 0);
  }
  // ASSERT here returns from set only: the failure is recorded, but the calling test continues
  // unless it checks HasFatalFailure.
  ASSERT_EQ(result, ZYN_RESULT_OK) << "property " << id << (stored ? " stored" : "");
}

std::vector<uint8_t> PagesTest::words(const std::vector<uint32_t>& values) {
  std::vector<uint8_t> bytes(values.size() * 4);
  // Copies in host byte order: on a little-endian host {1, 2} becomes 01 00 00 00 02 00 00 00.
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

std::string PagesTest::zyn_prop_get(const std::string& name, bool stored) {
  std::vector<std::string> arguments{"prop", "0", "get", name};
  if (stored) arguments.emplace_back("--stored");
  const e2e::ProgramResult run = e2e::run_program(ZYN_PROGRAM, arguments);
  EXPECT_EQ(run.exit_status, 0) << run.output;
  // The value follows the first ": " and one trailing newline is dropped, so output "name: 7\n"
  // gives "7"; output with no ": " comes back whole.
  const size_t value = run.output.find(": ");
  if (value == std::string::npos) return run.output;
  std::string text = run.output.substr(value + 2);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

void PagesTest::type_into(int template_id, int edit, const std::string& text, int next) {
  // Waits for the focus before setting the text and for its loss after clicking next, so the
  // page's focus-loss handling has run when the call returns.
  click([=] { return page_control(template_id, edit); });
  ASSERT_TRUE(ui_eventually([=] { return page_control(template_id, edit)->HasFocus(); }));
  // SetValue replaces the text at once, without key events.
  on_ui([=] { static_cast<wxTextCtrl*>(page_control(template_id, edit))->SetValue(wxString::FromUTF8(text)); });
  click([=] { return page_control(template_id, next); });
  ASSERT_TRUE(ui_eventually([=] { return !page_control(template_id, edit)->HasFocus(); }));
}

std::string PagesTest::text_of(int template_id, int id) {
  return on_ui([=] {
    auto* edit = dynamic_cast<wxTextCtrl*>(page_control(template_id, id));
    return edit == nullptr ? std::string("<none>") : edit->GetValue().utf8_string();
  });
}

bool PagesTest::checked(int template_id, int id) {
  return on_ui([=] { return is_checked(page_control(template_id, id)); });
}

bool PagesTest::enabled(int template_id, int id) {
  return on_ui([=] { return is_enabled(page_control(template_id, id)); });
}

bool PagesTest::shown(int template_id, int id) {
  return on_ui([=] {
    wxWindow* control = page_control(template_id, id);
    return control != nullptr && control->IsShown();
  });
}

std::string PagesTest::caption_of(int template_id, int id) {
  return on_ui([=] {
    wxWindow* control = page_control(template_id, id);
    return control == nullptr ? std::string("<none>") : control->GetLabel().utf8_string();
  });
}

}  // namespace zyn::test
