// zyn firmware: what a firmware file holds, whether a board takes it, its
// download into the board's flash with progress, and images a user can make.
// Checks and downloads go through the library's own firmware update, the one
// the settings dialog uses.
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board_name.h"
#include "board_session.h"
#include "platform/state_dir.h"
#include "commands.h"
#include "common/firmware_package.h"
#include "common/request_buffers.h"
#include "sim_target.h"
#include "stop_signal.h"
#include "text.h"
#include "tool_error.h"

namespace zyn::cli {

namespace {

// One instance of this is shared by every firmware subcommand. Each subcommand fills only its own
// fields. block_timeout is in seconds, and 0 means no limit.
struct FirmwareOptions {
  std::string board;
  std::string file;
  bool force = false;
  std::string payload;
  std::string model;
  std::string version;
  std::string out;
  unsigned block_timeout = 0;
};

// payload_size subtracts the header only when file_size is at least the header size. Otherwise it
// reports 0 rather than a wrapped unsigned value.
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

// The board's address map puts a payload of 2 MiB or more at offset 0, over the user area.
void print_user_area_note(std::ostream& out, const ZynFirmwareCheckResult& check) {
  // The same guard keeps the subtraction from wrapping before the payload size reaches
  // covers_user_area.
  if (check.file_size >= firmware::kHeaderBytes && firmware::covers_user_area(check.file_size - firmware::kHeaderBytes))
    out << "Note:             an image of 2 MiB or more starts at offset 0 and covers the flash's user area "
           "(0x1000): its download overwrites the user area, and writing the user area afterwards breaks the image\n";
}

void print_check(std::ostream& out, const ZynFirmwareCheckResult& check) {
  char offset[16];
  // snprintf writes at most 16 bytes including the terminator, which leaves room for "0x" and six
  // hex digits.
  std::snprintf(offset, sizeof offset, "0x%06X", check.first_offset);
  out << "Model:            " << check.model << "\n"
      << "Firmware version: " << check.file_version << "\n"
      << "Payload:          " << (check.file_size - firmware::kHeaderBytes) << " bytes, " << check.blocks
      << " blocks of " << check.block_size << " bytes from flash offset " << offset << "\n";
  print_user_area_note(out, check);
}

// The library's check of the file against the board; a refusal ends the command.
ZynFirmwareCheckResult checked_file(const BoardSession& board, const std::string& file, bool force) {
  // cli::check throws when the call itself fails. After that, the verdict decides. NOT_NEWER
  // passes only with --force, NEWER always passes, and any other verdict ends the command with the
  // library's message.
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

// The whole file, refused when it is not a whole package.
std::vector<std::uint8_t> package_bytes(const std::string& path) {
  // The whole file is read into memory. package_problem returns an empty string for a whole
  // package and a description otherwise.
  std::ifstream file(path, std::ios::binary);
  if (!file) throw ToolError("cannot open " + path);
  // The extra parentheses around the first iterator keep this a vector built from two iterators
  // rather than a function declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // bad() marks a read error. Reaching the end of the file is not one.
  if (file.bad()) throw ToolError("cannot read " + path);
  const std::string problem = firmware::package_problem(bytes);
  if (!problem.empty()) throw ToolError(path + ": " + problem);
  return bytes;
}

// A check result is filled in locally from the package header, with no board, so that check_json
// and print_check can show the file. first<kHeaderBytes> relies on package_bytes having refused
// anything that is not a whole package.
void file_info(const FirmwareOptions& options, const Output& output) {
  const std::vector<std::uint8_t> bytes = package_bytes(options.file);
  const firmware::Header header = firmware::parse_header(std::span(bytes).first<firmware::kHeaderBytes>());
  const std::uint64_t payload = bytes.size() - firmware::kHeaderBytes;
  ZynFirmwareCheckResult described{};
  // snprintf copies the header text into the fixed-size arrays. It truncates to fit and always
  // terminates.
  std::snprintf(described.model, sizeof described.model, "%s", header.model.c_str());
  std::snprintf(described.file_version, sizeof described.file_version, "%s", header.version.c_str());
  described.file_size = bytes.size();
  described.block_size = zyn::kFlashBlockBytes;
  // This is a ceiling division, so a partial last block counts as one block. Example: with
  // 4096-byte blocks, a 10000-byte payload needs 3 blocks.
  described.blocks = static_cast<std::uint32_t>((payload + zyn::kFlashBlockBytes - 1) / zyn::kFlashBlockBytes);
  described.first_offset = firmware::first_flash_offset(payload);
  // The image header is read from the bytes that follow the package header.
  const firmware::ImageHeader image =
      firmware::parse_image_header(std::span(bytes).subspan(firmware::kHeaderBytes));
  // "whole" is always true here, because package_bytes throws for a package that is not whole.
  output.emit(check_json(described).set("file", options.file).set("checksum", firmware::hex32(image.checksum)).set("whole", true),
              [&](std::ostream& out) {
                out << options.file << "\n";
                print_check(out, described);
                out << "Image:            " << image.length << " bytes, checksum " << firmware::hex32(image.checksum)
                    << ": whole\n";
              });
}

// The firmware a board runs, and why it runs its default one when its flash image was rejected.
void board_info(const FirmwareOptions& options, const Output& output) {
  const BoardSession board(board_number(options.board), Access::ReadOnly);
  const auto check = HostLibrary::require(board.entries().firmware_check, "ZynFirmwareCheck");
  ZynFirmwareCheckResult described{};
  // The check is called with a null file. Only the board's fields of described, device_version and
  // block_size, are used afterwards.
  cli::check(check(board.device(), nullptr, &described), "reading board " + options.board);
  std::string rejected;
  bool known = false;
  // The reason for a rejected image comes from the admin client's device list. Any exception there
  // leaves known false, so the JSON omits image_rejected and the text says the state is unknown.
  try {
    khost::AdminClient admin(platform::state_directory());
    const std::string address = board_address(admin, std::to_string(board.number()));
    for (const khost::AdminDevice& device : admin.devices())
      if (device.address == address) rejected = device.firmware_rejected, known = true;
  } catch (const std::exception&) {
    known = false;  // only the kernel host's owner learns how the board booted
  }
  Json json = Json::object()
                  .set("board", board.number())
                  .set("device_version", described.device_version)
                  .set("block_size", described.block_size);
  if (known) json.set("image_rejected", rejected);
  output.emit(json, [&](std::ostream& out) {
    out << "Board " << board.number() << " runs firmware " << described.device_version << " (download blocks of "
        << described.block_size << " bytes)\n";
    if (!known)
      out << "How it booted is known to the kernel host's owner only.\n";
    else if (rejected.empty())
      out << "Its last boot ran the image in its flash, or its default firmware when the flash held none.\n";
    else
      out << "image rejected: " << rejected << "; it runs its default firmware\n";
  });
}

// The argument names a board when no such file exists and it reads as a board name.
bool names_board(const std::string& argument) {
  // An existing file always takes precedence over a board name. parse_board_name throwing
  // UsageError means the text is not a board.
  if (std::filesystem::exists(argument)) return false;
  try {
    parse_board_name(argument);
    return true;
  } catch (const UsageError&) {
    return false;
  }
}

// options is taken by value, so the FILE|BOARD argument can be moved into board for board_info.
void info(FirmwareOptions options, const Output& output) {
  if (names_board(options.file)) {
    options.board = options.file;
    return board_info(options, output);
  }
  file_info(options, output);
}

void check_command(const FirmwareOptions& options, const Output& output) {
  const BoardSession board(board_number(options.board), Access::ReadOnly);
  const ZynFirmwareCheckResult result = checked_file(board, options.file, options.force);
  // checked_file has already thrown for every other verdict, so "not newer" here means NOT_NEWER
  // accepted with --force.
  const bool newer = result.verdict == ZYN_FIRMWARE_NEWER;
  output.emit(check_json(result).set("device_version", result.device_version).set("newer", newer),
              [&](std::ostream& out) {
                print_check(out, result);
                out << "Board " << board.number() << " runs " << result.device_version << "; the file "
                    << (newer ? "is newer and can be downloaded.\n" : "is not newer (--force given).\n");
              });
}

// Ctrl-C during a download: the first stops it after the block in progress;
// a second one, or a block the board does not answer within the time limit,
// withdraws the block in progress the way closing the handle does: the
// process ends and the kernel host closes its handles, which completes the
// pending block.
class DownloadWatch {
 public:
  // thread_ is declared last, so every other member is initialised before watch() starts on the
  // new thread.
  DownloadWatch(const StopSignal& stop, std::chrono::seconds block_limit)
      : stop_(stop), block_limit_(block_limit), last_progress_(now()), thread_([this] { watch(); }) {}
  ~DownloadWatch() {
    // watch() checks done_ between waits of up to 200 ms, so the join can take about that long.
    done_ = true;
    thread_.join();
  }
  DownloadWatch(const DownloadWatch&) = delete;
  DownloadWatch& operator=(const DownloadWatch&) = delete;

  // After each block: true asks the download to stop.
  bool progressed() {
    // This is called on the downloading thread after each block. Storing the time resets the block
    // timer that the watch thread reads.
    last_progress_ = now();
    return stop_requested_;
  }

 private:
  static std::int64_t now() {
    // Time is kept as steady-clock milliseconds in an int64, so it fits in the atomic shared with
    // the watch thread.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void watch() {
    while (!done_) {
      // take waits up to 200 ms for a Ctrl-C. A Ctrl-C arriving when a stop was already requested
      // withdraws the block at once.
      if (stop_.take(std::chrono::milliseconds(200))) {
        if (stop_requested_) withdraw("Ctrl-C again");
        stop_requested_ = true;
        std::cerr << "\nzyn: stopping after the block in progress (Ctrl-C again withdraws it at once)" << std::endl;
      }
      // The limit is compared in milliseconds since the last progress or since construction, so
      // the first block is timed as well. Example: a 30 s limit withdraws after 30000 ms without a
      // block.
      if (block_limit_.count() > 0 && now() - last_progress_ > block_limit_.count() * 1000)
        withdraw("the board did not answer a block within " + std::to_string(block_limit_.count()) + " s");
    }
  }
  [[noreturn]] static void withdraw(const std::string& why) {
    // _exit skips destructors and stdio flushing, so stdout is flushed by hand before the message.
    std::cout << std::flush;
    std::cerr << "\nzyn: " << why << ": the block in progress is withdrawn and the board's handle closed; the "
                 "flash holds a partial image, which the board rejects at its next cold restart unless a download "
                 "completes"
              << std::endl;
    ::_exit(1);
  }

  const StopSignal& stop_;
  const std::chrono::seconds block_limit_;
  // Written by progressed() on the downloading thread and read by watch(), hence atomic, as are
  // the two flags below.
  std::atomic<std::int64_t> last_progress_;
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Progress as the output goes: a bar on a terminal, lines otherwise, JSON lines with --json.
class ProgressPrinter {
 public:
  ProgressPrinter(const Output& output, DownloadWatch& watch)
      : json_(output.json), terminal_(isatty(STDOUT_FILENO) != 0), watch_(watch) {}

  // This is a plain function pointer for the library, with the printer passed as context. It
  // returns 1 to ask the download to stop and 0 to go on.
  static std::uint32_t report(void* context, std::uint32_t sent, std::uint32_t blocks) {
    return static_cast<ProgressPrinter*>(context)->show(sent, blocks) ? 1 : 0;
  }
  void end_line() const {
    if (terminal_ && !json_) std::cout << "\n";
  }

 private:
  bool show(std::uint32_t sent, std::uint32_t blocks) {
    // 100ull keeps 100 * sent from overflowing 32 bits. Example: 3 of 8 blocks gives 37. Zero
    // blocks counts as 100.
    const unsigned percent = blocks == 0 ? 100u : static_cast<unsigned>(100ull * sent / blocks);
    if (json_) {
      std::cout << Json::object().set("blocks_sent", sent).set("blocks", blocks).set("percent", percent).dump()
                << std::endl;
    } else if (terminal_) {
      constexpr unsigned kWidth = 40;
      // Example: 37% of a 40-character bar fills 14 characters.
      const unsigned filled = percent * kWidth / 100;
      // The \r redraws the same line each time. end_line ends that line once the download returns.
      std::cout << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] " << percent
                << "%  block " << sent << "/" << blocks << std::flush;
    } else {
      std::cout << "block " << sent << "/" << blocks << " " << percent << "%" << std::endl;
    }
    // Every display mode reports progress to the watch, which both resets its timer and says
    // whether Ctrl-C asked for a stop.
    return watch_.progressed();
  }

  bool json_;
  bool terminal_;
  DownloadWatch& watch_;
};

void download(const FirmwareOptions& options, const Output& output) {
  const StopSignal stop;
  // Writing flash needs control of the board. The file is checked again here, and the checked
  // result is handed to the download.
  const BoardSession board(board_number(options.board), Access::Control);
  const ZynFirmwareCheckResult checked = checked_file(board, options.file, options.force);
  const auto send = HostLibrary::require(board.entries().firmware_download, "ZynFirmwareDownload");
  // The user-area note is printed only in text mode, so JSON output stays one object per line.
  if (!output.json) print_user_area_note(std::cout, checked);
  // The watch starts just before the download, so its block timer starts with the first block. It
  // lives until the function returns.
  DownloadWatch watch(stop, std::chrono::seconds(options.block_timeout));
  ProgressPrinter printer(output, watch);
  ZynFirmwareDownloadResult result{};
  // cli::check covers a failed call. The outcome fields below cover a download that ran but did
  // not finish.
  cli::check(send(board.device(), options.file.c_str(), &checked, &ProgressPrinter::report, &printer, &result),
             "downloading " + options.file);
  // The progress line is ended before any error below is printed.
  printer.end_line();
  if (result.outcome == ZYN_FIRMWARE_CANCELLED)
    throw ToolError("stopped after block " + std::to_string(result.blocks_sent) + " of " +
                    std::to_string(result.blocks) + ": the flash holds a partial image; the board loads its default "
                    "firmware at the next cold reset unless a download completes");
  // A failed request keeps the request's own result code in the error.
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

void pack(const FirmwareOptions& options, const Output& output) {
  // version_number gives no value when the text is not four dot-separated components within
  // 0..255.
  const std::optional<std::uint32_t> version = firmware::version_number(options.version);
  if (!version) throw UsageError("--version: '" + options.version + "' is not four components a.b.c.d, each 0..255");
  // The model must be shorter than kModelBytes.
  if (options.model.size() >= firmware::kModelBytes) throw UsageError("--model: at most 31 characters");
  std::ifstream in(options.payload, std::ios::binary);
  if (!in) throw ToolError("cannot open " + options.payload);
  const std::vector<std::uint8_t> body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<std::uint8_t> file = firmware::make_package(options.model, options.version, *version, body);
  // The built package goes through the same package_problem check that reading a file uses.
  const std::string problem = firmware::package_problem(file);
  if (!problem.empty()) throw ToolError(options.payload + ": " + problem);
  std::ofstream out(options.out, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  // The file is closed before its state is tested, so a failure while flushing the last bytes is
  // also reported.
  out.close();
  if (!out) throw ToolError("cannot write " + options.out);
  const std::uint64_t size = file.size();
  output.emit(Json::object().set("file", options.out).set("model", options.model).set("version", options.version)
                  .set("file_size", size),
              [&](std::ostream& text) {
                text << "Wrote " << options.out << ": firmware " << options.version << " for \"" << options.model
                     << "\", " << size << " bytes\n";
              });
}

}  // namespace

void add_firmware_command(CLI::App& app, Output& output) {
  // require_subcommand(1) makes exactly one of info, check, download and pack required. All four
  // fill the one shared options object.
  CLI::App* firmware = app.add_subcommand(
      "firmware", "firmware files: show one, check it against a board, download it into the board's flash, make one");
  firmware->require_subcommand(1);
  auto options = std::make_shared<FirmwareOptions>();

  CLI::App* info_command = add_leaf(
      *firmware, "info",
      "a firmware file: its header, payload and blocks, checked whole; or a board: the firmware it runs and whether "
      "its last cold restart rejected the image in its flash",
      output);
  // The same argument holds a file or a board. info() decides which it is through names_board.
  info_command->add_option("FILE|BOARD", options->file, "firmware file, or a board's device number or bus:slot")
      ->required();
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
      "after the block in progress, a second Ctrl-C withdraws it); the board loads it at its next cold reset",
      output);
  download_command->add_option("BOARD", options->board, kBoardHelp)->required();
  download_command->add_option("FILE", options->file, "firmware file")->required();
  download_command->add_flag("--force", options->force, "download a version that is not newer than the board's");
  download_command->add_option("--block-timeout", options->block_timeout,
                               "seconds to wait for the board to take one block before the block is withdrawn "
                               "(0, the default: no limit; Ctrl-C twice withdraws it at any time)")
      ->check(kWholeNumber & CLI::Range(0u, 86400u));
  download_command->callback([&output, options] { download(*options, output); });

  CLI::App* pack_command = add_leaf(
      *firmware, "pack", "make a firmware file from a payload, a model text and a version the simulated board boots",
      output);
  // ExistingFile refuses a payload path that does not exist before pack runs.
  pack_command->add_option("PAYLOAD", options->payload, "the firmware's contents")->required()->check(CLI::ExistingFile);
  pack_command->add_option("--model", options->model, "model text; the board's model name must contain it")
      ->required();
  pack_command->add_option("--version", options->version, "firmware version a.b.c.d, each 0..255")->required();
  pack_command->add_option("-o,--output", options->out, "the firmware file to write")->required();
  pack_command->callback([&output, options] { pack(*options, output); });
}

}  // namespace zyn::cli
