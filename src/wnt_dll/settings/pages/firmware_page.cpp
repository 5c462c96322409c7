// FirmwarePage: the page behind "Update Firmware". Load picks a firmware file
// and checks it against the board; Download sends its payload into the board's
// flash on a worker thread, whose progress and result reach the controls on
// the UI thread. The checks and the transfer are the library's own
// (ZynFirmwareCheck, ZynFirmwareDownload), the ones `zyn firmware` uses.
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_thread.h"
#include "wnt_dll/settings/page_factories.h"
#include "wnt_dll/settings/template_page.h"
#include "wnt_dll/settings/templates/firmware_template.h"

namespace zyn::settings {

namespace {

constexpr const char* kNoFileYet = "pcie****_v****.bin";
constexpr const char* kCloseRefusal =
    "A firmware download is running. Close the dialog when it has finished; a download cut short leaves the "
    "default firmware after the next cold reset.";

std::string percent_text(std::uint32_t sent, std::uint32_t blocks) {
  return std::to_string(blocks == 0 ? 100u : 100ull * sent / blocks) + "%";
}

ui::MessageIcon icon_for(const std::string& caption) {
  if (caption == "Error") return ui::MessageIcon::Error;
  if (caption == "Warning") return ui::MessageIcon::Warning;
  if (caption == "Success") return ui::MessageIcon::Information;
  return ui::MessageIcon::None;
}

class FirmwarePage final : public TemplatePage {
 public:
  FirmwarePage() : TemplatePage(kFirmwareTemplate) {}
  // The dialog refuses to close while a transfer runs. A host that destroys
  // the dialog's parent anyway gets its window back at once: the transfer,
  // which owns what it uses, stops after the block the board is writing (or
  // when the board gives up on it) and tells nobody.
  ~FirmwarePage() override {
    alive_.reset();
    if (worker_.joinable()) worker_.detach();
  }

  void Load(std::int32_t /*value_source*/) override {
    window()->set_text(kIdFirmwareDeviceVersion, device_version_);
    window()->set_text(kIdFirmwareFileVersion, "Unknown");
  }
  bool Apply(UpdateMask /*mask*/) override { return true; }
  void SetUpdateMode(UpdateMask /*mask*/) override {}
  std::string CloseRefusal() const override { return transferring_ ? kCloseRefusal : std::string(); }

 protected:
  void OnCreate() override {
    Load(value_source());
    window()->set_text(kIdFirmwarePath, kNoFileYet);
    window()->set_text(kIdFirmwarePercentage, "0%");
    window()->progress_range(kIdFirmwareProgress, 100);
    window()->progress_position(kIdFirmwareProgress, 0);
    ZynFirmwareCheckResult board{};
    if (ZynFirmwareCheck(device().handle, nullptr, &board) == ZYN_RESULT_OK) device_version_ = board.device_version;
    window()->set_text(kIdFirmwareDeviceVersion, device_version_);
    window()->enable(kIdFirmwareDownload, false);
  }

  void on_command(int id, ui::Notification notification) override {
    if (notification != ui::Notification::Clicked) return;
    if (id == kIdFirmwareLoad) load_file();
    if (id == kIdFirmwareDownload) start_download();
  }

 private:
  struct Life {};

  void show(const std::string& text, const std::string& caption) {
    ui::message_box(window(), text, caption, ui::MessageButtons::Ok, icon_for(caption));
  }

  void load_file() {
    window()->enable(kIdFirmwareDownload, false);
    window()->set_text(kIdFirmwarePath, kNoFileYet);
    window()->set_text(kIdFirmwarePercentage, "0 %");
    checked_path_.clear();
    const auto picked = ui::open_file_dialog(window(), {"*.bin", "bin", {"zfw"}, "Firmware files"});
    if (!picked) return show("Fail to Load file ! ", "");
    window()->set_text(kIdFirmwarePath, *picked);

    ZynFirmwareCheckResult result{};
    if (ZynFirmwareCheck(device().handle, picked->c_str(), &result) != ZYN_RESULT_OK)
      return show("Fail to Load file ! ", "");
    const bool header_read = result.verdict != ZYN_FIRMWARE_CANNOT_OPEN && result.verdict != ZYN_FIRMWARE_NOT_FIRMWARE &&
                             result.file_size >= 64;
    if (header_read) window()->set_text(kIdFirmwareFileVersion, result.file_version);
    switch (result.verdict) {
      case ZYN_FIRMWARE_NEWER:
        break;
      case ZYN_FIRMWARE_NOT_NEWER:
        if (ui::message_box(window(), result.message, result.caption, ui::MessageButtons::YesNo,
                            ui::MessageIcon::Warning) != ui::MessageAnswer::Yes)
          return;
        break;
      default:
        return show(result.message, result.caption);
    }
    checked_ = result;
    checked_path_ = *picked;
    window()->enable(kIdFirmwareDownload, true);
  }

  void start_download() {
    if (checked_path_.empty() || transferring_) return;
    window()->enable(kIdFirmwareDownload, false);
    window()->enable(kIdFirmwareLoad, false);
    transferring_ = true;
    if (worker_.joinable()) worker_.join();  // the last transfer has ended: it posted its result
    worker_ = std::thread(&FirmwarePage::transfer, device().handle, checked_path_, checked_,
                          std::weak_ptr<Life>(alive_), this);
  }

  // Worker thread: runs the transfer and posts every change of the controls.
  static void transfer(ZynHandle handle, std::string path, ZynFirmwareCheckResult checked, std::weak_ptr<Life> life,
                       FirmwarePage* page) {
    struct Progress {
      std::weak_ptr<Life> life;
      FirmwarePage* page;
    } progress{life, page};
    // Non-zero stops the transfer: the page that shows it has gone.
    const auto report = [](void* context, std::uint32_t sent, std::uint32_t blocks) -> std::uint32_t {
      const auto* p = static_cast<Progress*>(context);
      if (p->life.expired()) return 1;
      ui::post_to_ui_thread([life = p->life, page = p->page, sent, blocks] {
        if (life.lock()) page->show_progress(sent, blocks);
      });
      return 0;
    };
    ZynFirmwareDownloadResult result{};
    if (ZynFirmwareDownload(handle, path.c_str(), &checked, report, &progress, &result) != ZYN_RESULT_OK) {
      result.outcome = ZYN_FIRMWARE_REQUEST_FAILED;
      std::snprintf(result.message, sizeof result.message, "%s",
                    "Download failed,please try again or default FW will be loaded after cold reset");
    }
    ui::post_to_ui_thread([life, page, result] {
      if (life.lock()) page->finish(result);
    });
  }

  void show_progress(std::uint32_t sent, std::uint32_t blocks) {
    if (window() == nullptr) return;
    if (sent == 0) window()->progress_range(kIdFirmwareProgress, static_cast<int>(blocks == 0 ? 1 : blocks));
    window()->progress_position(kIdFirmwareProgress, static_cast<int>(sent));
    if (blocks > 0) window()->set_text(kIdFirmwarePercentage, percent_text(sent, blocks));
  }

  void finish(const ZynFirmwareDownloadResult& result) {
    transferring_ = false;
    if (window() == nullptr) return;
    window()->enable(kIdFirmwareLoad, true);
    if (result.outcome == ZYN_FIRMWARE_DOWNLOADED) {
      window()->set_text(kIdFirmwarePercentage, "100%");
      window()->progress_position(kIdFirmwareProgress, static_cast<int>(result.blocks == 0 ? 1 : result.blocks));
      window()->enable(kIdFirmwareDownload, true);
    } else {
      checked_path_.clear();  // a new transfer needs a new Load
    }
    show(result.message, result.caption);
  }

  std::string device_version_;
  ZynFirmwareCheckResult checked_{};
  std::string checked_path_;
  bool transferring_ = false;
  std::shared_ptr<Life> alive_ = std::make_shared<Life>();
  std::thread worker_;
};

}  // namespace

std::unique_ptr<SettingsPage> make_firmware_page() { return std::make_unique<FirmwarePage>(); }

}  // namespace zyn::settings
