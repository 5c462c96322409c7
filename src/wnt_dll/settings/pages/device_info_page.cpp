// DeviceInfoPage: the page behind "Device". Who the board is, read from the
// shared block and the device's stored properties, and its description, the
// one value the page writes (to the system database only).
#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <string>

#include "common/client_writable_values.h"
#include "wnt_dll/settings/page_factories.h"
#include "wnt_dll/settings/template_page.h"
#include "wnt_dll/settings/templates/device_info_template.h"
#include "wnt_dll/settings/utf16_text.h"

namespace zyn::settings {

namespace {

constexpr std::uint32_t kTextBufferBytes = 512;
constexpr std::size_t kMaxShownChars = 256;

using ShownText = std::array<char, kMaxShownChars + 1>;

std::string decimal(std::int32_t value) {
  ShownText text{};
  std::snprintf(text.data(), text.size(), "%d", value);
  return text.data();
}

std::string hex(std::uint32_t value) {
  ShownText text{};
  std::snprintf(text.data(), text.size(), "0x%X", value);
  return text.data();
}

// The low 32 bits of the physical addresses of register windows 0 to 3.
std::string base_addresses(const DEVICE_SHARED_DATA& board) {
  const auto low = [&](std::size_t window) { return static_cast<unsigned>(board.WindowPhysAddr[window] & 0xFFFFFFFFu); };
  ShownText text{};
  std::snprintf(text.data(), text.size(), "[0x%X,0x%X,0x%X,0x%X]", low(0), low(1), low(2), low(3));
  return text.data();
}

class DeviceInfoPage final : public TemplatePage {
 public:
  DeviceInfoPage() : TemplatePage(kDeviceInfoTemplate) {}

  void Load(std::int32_t /*value_source*/) override {
    if (window() == nullptr) return;
    ui::Window& page = *window();
    const DEVICE_SHARED_DATA& board = block();
    page.set_text(kIdDeviceNumber, decimal(board.DeviceNumber));
    page.set_text(kIdModelName, utf8_of(board.ModelName));
    page.set_text(kIdDescription, stored_text(ZYN_PROP_DESCRIPTION));
    page.set_text(kIdProductId, hex(board.ProductID));
    page.set_text(kIdBoardId, hex(board.BoardID));
    page.set_text(kIdDriverVersion, stored_text(ZYN_PROP_DRIVER_VERSION));
    page.set_text(kIdDllVersion, stored_text(ZYN_PROP_LIBRARY_VERSION));
    page.set_text(kIdLocation, stored_text(ZYN_PROP_LOCATION));
    page.set_text(kIdBaseAddress, base_addresses(board));
    page.set_text(kIdInterrupt, hex(board.Interrupt));
    const bool init_on_load = stored_flag(ZYN_PROP_INIT_ON_LOAD) != 0;
    page.check(kIdInitOnLoadYes, init_on_load);
    page.check(kIdInitOnLoadNo, !init_on_load);
  }

  // The description goes to the system database, and only when the user edited it.
  bool Apply(UpdateMask mask) override {
    if ((mask & UpdateSystemDatabase) == 0 || !window()->modified(kIdDescription)) return true;
    const std::u16string description = utf16_of(window()->text(kIdDescription));
    const auto size = static_cast<std::uint32_t>((description.size() + 1) * sizeof(char16_t));
    ZynPropertyWriteToRegistry(device().handle, ZYN_PROP_DESCRIPTION, size, description.c_str());
    return true;
  }

  void SetUpdateMode(UpdateMask mask) override {
    window()->set_read_only(kIdDescription, (mask & UpdateSystemDatabase) == 0);
    window()->enable(kIdInitOnLoadYes, false);
    window()->enable(kIdInitOnLoadNo, false);
  }

 protected:
  // The box takes no more characters than the stored description keeps (with its terminating zero).
  void OnCreate() override {
    window()->set_max_length(kIdDescription, static_cast<int>(kStoredDescriptionBytes / sizeof(char16_t)) - 1);
    Load(value_source());
  }

 private:
  // A stored text property; empty when it cannot be read. A value longer than
  // the buffer shows its leading characters, never more than were read.
  std::string stored_text(std::uint32_t property) const {
    std::array<char16_t, kTextBufferBytes / sizeof(char16_t)> text{};
    std::uint32_t length = 0;
    const ZynResult result =
        ZynPropertyReadFromRegistry(device().handle, property, kTextBufferBytes, text.data(), &length);
    if (result != ZYN_RESULT_OK && result != ZYN_RESULT_BUFFER_TOO_SMALL) return {};
    const std::size_t read_chars = std::min<std::size_t>({length / sizeof(char16_t), text.size(), kMaxShownChars});
    return utf8_of(std::span<const char16_t>(text.data(), read_chars));
  }

  // A stored 4-byte property; 0 when it cannot be read.
  std::uint32_t stored_flag(std::uint32_t property) const {
    std::uint32_t value = 0;
    if (ZynPropertyReadFromRegistry(device().handle, property, sizeof value, &value, nullptr) != ZYN_RESULT_OK)
      return 0;
    return value;
  }
};

}  // namespace

std::unique_ptr<SettingsPage> make_device_info_page() { return std::make_unique<DeviceInfoPage>(); }

}  // namespace zyn::settings
