// zyn firmware: what a firmware file holds, whether a board takes it, its
// download into the board's flash with progress, and images a user can make.
// Checks and downloads go through the library's own firmware update, the one
// the settings dialog uses.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "board_name.h"
#include "board_session.h"
#include "commands.h"
#include "common/firmware_header.h"
#include "common/request_buffers.h"
#include "platform/board/firmware_image.h"
#include "stop_signal.h"
#include "text.h"
#include "tool_error.h"

namespace zyn::cli {

namespace {

struct FirmwareOptions {
  std::string board;
  std::string file;
  bool force = false;
  std::string payload;
  std::string model;
  std::string version;
  std::string out;
};

Json check_json(const ZynFirmwareCheckResult& check) {
  return Json::object()
      .set("model", check.model)
      .set("file_version", check.file_version)
      .set("file_size", check.file_size)
      .set("payload_size", check.file_size >= firmware::kHeaderBytes ? check.file_size - firmware::kHeaderBytes : 0)
      .set("block_size", check.block_size)
      .set("blocks", check.blocks)
      .set("first_offset", check.first_offset);
}

void print_check(std::ostream& out, const ZynFirmwareCheckResult& check) {
  char offset[16];
  std::snprintf(offset, sizeof offset, "0x%06X", check.first_offset);
  out << "Model:            " << check.model << "\n"
      << "Firmware version: " << check.file_version << "\n"
      << "Payload:          " << (check.file_size - firmware::kHeaderBytes) << " bytes, " << check.blocks
      << " blocks of " << check.block_size << " bytes from flash offset " << offset << "\n";
}

// The library's check of the file against the board; a refusal ends the command.
ZynFirmwareCheckResult checked_file(const BoardSession& board, const std::string& file, bool force) {
  const auto check = HostLibrary::require(board.entries().firmware_check, "ZynFirmwareCheck");
  ZynFirmwareCheckResult result{};
  cli::check(check(board.device(), file.c_str(), &result), "checking " + file);
  if (result.verdict == ZYN_FIRMWARE_NOT_NEWER && !force)
    throw ToolError(file + ": firmware " + result.file_version + " is not newer than the board's " +
                    result.device_version + "; give --force to download it anyway");
  if (result.verdict != ZYN_FIRMWARE_NEWER && result.verdict != ZYN_FIRMWARE_NOT_NEWER)
    throw ToolError(file + ": " + result.message);
  return result;
}

void info(const FirmwareOptions& options, const Output& output) {
  std::ifstream file(options.file, std::ios::binary);
  if (!file) throw ToolError("cannot open " + options.file);
  std::array<std::uint8_t, firmware::kHeaderBytes> bytes{};
  file.read(reinterpret_cast<char*>(bytes.data()), bytes.size());
  if (static_cast<std::size_t>(file.gcount()) < bytes.size())
    throw ToolError(options.file + " is shorter than a firmware header (64 bytes)");
  const firmware::Header header = firmware::parse_header(bytes);
  if (header.magic != firmware::kMagic) throw ToolError(options.file + " is not a firmware file (no firmware magic)");
  const std::uint64_t size = std::filesystem::file_size(options.file);
  ZynFirmwareCheckResult described{};
  std::snprintf(described.model, sizeof described.model, "%s", header.model.c_str());
  std::snprintf(described.file_version, sizeof described.file_version, "%s", header.version.c_str());
  described.file_size = size;
  described.block_size = zyn::kFlashBlockBytes;
  described.blocks = static_cast<std::uint32_t>((size - firmware::kHeaderBytes + zyn::kFlashBlockBytes - 1) / zyn::kFlashBlockBytes);
  described.first_offset = firmware::first_flash_offset(size - firmware::kHeaderBytes);
  output.emit(check_json(described).set("file", options.file), [&](std::ostream& out) {
    out << options.file << "\n";
    print_check(out, described);
  });
}

void check_command(const FirmwareOptions& options, const Output& output) {
  const BoardSession board(board_number(options.board), Access::ReadOnly);
  const ZynFirmwareCheckResult result = checked_file(board, options.file, options.force);
  const bool newer = result.verdict == ZYN_FIRMWARE_NEWER;
  output.emit(check_json(result).set("device_version", result.device_version).set("newer", newer),
              [&](std::ostream& out) {
                print_check(out, result);
                out << "Board " << board.number() << " runs " << result.device_version << "; the file "
                    << (newer ? "is newer and can be downloaded.\n" : "is not newer (--force given).\n");
              });
}

// Progress as the output goes: a bar on a terminal, lines otherwise, JSON lines with --json.
class ProgressPrinter {
 public:
  ProgressPrinter(const Output& output, const StopSignal& stop)
      : json_(output.json), terminal_(isatty(STDOUT_FILENO) != 0), stop_(stop) {}

  static std::uint32_t report(void* context, std::uint32_t sent, std::uint32_t blocks) {
    return static_cast<ProgressPrinter*>(context)->show(sent, blocks) ? 1 : 0;
  }
  void end_line() const {
    if (terminal_ && !json_) std::cout << "\n";
  }

 private:
  bool show(std::uint32_t sent, std::uint32_t blocks) {
    const unsigned percent = blocks == 0 ? 100u : static_cast<unsigned>(100ull * sent / blocks);
    if (json_) {
      std::cout << Json::object().set("blocks_sent", sent).set("blocks", blocks).set("percent", percent).dump()
                << std::endl;
    } else if (terminal_) {
      constexpr unsigned kWidth = 40;
      const unsigned filled = percent * kWidth / 100;
      std::cout << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] " << percent
                << "%  block " << sent << "/" << blocks << std::flush;
    } else {
      std::cout << "block " << sent << "/" << blocks << " " << percent << "%" << std::endl;
    }
    return stop_.wait(std::chrono::milliseconds(0));
  }

  bool json_;
  bool terminal_;
  const StopSignal& stop_;
};

void download(const FirmwareOptions& options, const Output& output) {
  const StopSignal stop;
  const BoardSession board(board_number(options.board), Access::Control);
  const ZynFirmwareCheckResult checked = checked_file(board, options.file, options.force);
  const auto send = HostLibrary::require(board.entries().firmware_download, "ZynFirmwareDownload");
  ProgressPrinter printer(output, stop);
  ZynFirmwareDownloadResult result{};
  cli::check(send(board.device(), options.file.c_str(), &checked, &ProgressPrinter::report, &printer, &result),
             "downloading " + options.file);
  printer.end_line();
  if (result.outcome == ZYN_FIRMWARE_CANCELLED)
    throw ToolError("stopped after block " + std::to_string(result.blocks_sent) + " of " +
                    std::to_string(result.blocks) + ": the flash holds a partial image; the board loads its default "
                    "firmware at the next cold reset unless a download completes");
  if (result.outcome == ZYN_FIRMWARE_REQUEST_FAILED) throw ToolError(result.message, result.request_result);
  if (result.outcome != ZYN_FIRMWARE_DOWNLOADED) throw ToolError(result.message);
  output.emit(Json::object()
                  .set("board", board.number())
                  .set("file", options.file)
                  .set("file_version", checked.file_version)
                  .set("blocks", result.blocks)
                  .set("done", true),
              [&](std::ostream& out) {
                out << result.message << "\n(" << result.blocks << " blocks; `zyn kernel board restart "
                    << board.number() << " --cold` for a simulated board)\n";
              });
}

// "a.b.c.d" with each component 0..255, as the board's version register holds it.
std::uint32_t version_register(const std::string& text) {
  std::uint32_t value = 0;
  std::size_t start = 0;
  for (int component = 0; component < 4; ++component) {
    const std::size_t dot = text.find('.', start);
    if ((component < 3) == (dot == std::string::npos))
      throw UsageError("--version: '" + text + "' is not four components a.b.c.d");
    const std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    value = value << 8 | static_cast<std::uint32_t>(parse_unsigned(part, 255, "version component"));
    start = dot + 1;
  }
  return value;
}

void pack(const FirmwareOptions& options, const Output& output) {
  const std::uint32_t version = version_register(options.version);
  if (options.model.size() >= firmware::kModelBytes) throw UsageError("--model: at most 31 characters");
  std::ifstream in(options.payload, std::ios::binary);
  if (!in) throw ToolError("cannot open " + options.payload);
  const std::vector<std::uint8_t> body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto header = firmware::make_header(options.model, options.version);
  const std::vector<std::uint8_t> image = board::make_image(version, body);
  std::ofstream out(options.out, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(header.data()), header.size());
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  out.close();
  if (!out) throw ToolError("cannot write " + options.out);
  const std::uint64_t size = header.size() + image.size();
  output.emit(Json::object().set("file", options.out).set("model", options.model).set("version", options.version)
                  .set("file_size", size),
              [&](std::ostream& text) {
                text << "Wrote " << options.out << ": firmware " << options.version << " for \"" << options.model
                     << "\", " << size << " bytes\n";
              });
}

}  // namespace

void add_firmware_command(CLI::App& app, Output& output) {
  CLI::App* firmware = app.add_subcommand(
      "firmware", "firmware files: show one, check it against a board, download it into the board's flash, make one");
  firmware->require_subcommand(1);
  auto options = std::make_shared<FirmwareOptions>();

  CLI::App* info_command = add_leaf(*firmware, "info", "the header of a firmware file, its payload and blocks", output);
  info_command->add_option("FILE", options->file, "firmware file")->required();
  info_command->callback([&output, options] { info(*options, output); });

  CLI::App* check = add_leaf(*firmware, "check",
                             "whether the board takes the file: its model, a compatible and newer version", output);
  check->add_option("BOARD", options->board, kBoardHelp)->required();
  check->add_option("FILE", options->file, "firmware file")->required();
  check->add_flag("--force", options->force, "accept a version that is not newer than the board's");
  check->callback([&output, options] { check_command(*options, output); });

  CLI::App* download_command = add_leaf(
      *firmware, "download",
      "check the file, then write its payload into the board's flash block by block with progress (Ctrl-C stops "
      "between blocks); the board loads it at its next cold reset",
      output);
  download_command->add_option("BOARD", options->board, kBoardHelp)->required();
  download_command->add_option("FILE", options->file, "firmware file")->required();
  download_command->add_flag("--force", options->force, "download a version that is not newer than the board's");
  download_command->callback([&output, options] { download(*options, output); });

  CLI::App* pack_command = add_leaf(
      *firmware, "pack", "make a firmware file from a payload, a model text and a version the simulated board boots",
      output);
  pack_command->add_option("PAYLOAD", options->payload, "the firmware's contents")->required()->check(CLI::ExistingFile);
  pack_command->add_option("--model", options->model, "model text; the board's model name must contain it")
      ->required();
  pack_command->add_option("--version", options->version, "firmware version a.b.c.d, each 0..255")->required();
  pack_command->add_option("-o,--output", options->out, "the firmware file to write")->required();
  pack_command->callback([&output, options] { pack(*options, output); });
}

}  // namespace zyn::cli
