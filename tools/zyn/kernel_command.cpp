// zyn kernel: the kernel host with its simulated boards.
#include <iostream>
#include <memory>

#include "commands.h"
#include "kernel_host_control.h"
#include "platform/kernel/host/admin_client.h"
#include "sim_target.h"
#include "tool_error.h"

namespace zyn::cli {

namespace {

// Used when `zyn kernel start` is given no --board, matching the start command's help text.
constexpr const char* kDefaultBoard = "switch=0,bus=1,slot=4";

void start(const KernelStartOptions& options, const Output& output) {
  // A copy, so the default board is added without touching the parsed options.
  KernelStartOptions chosen = options;
  if (chosen.boards.empty()) chosen.boards.push_back(kDefaultBoard);
  // Returns only after the host answers ready to the admin status query; otherwise it throws.
  const int pid = start_kernel_host(chosen);
  // Every board asked for must run: one that did not start fails the command, the host keeps the others.
  std::string failures;
  // Each board the host lists but did not bring to the started state is reported with its start
  // failure, or with its state when the failure text is empty.
  const auto devices = connect_admin()->devices();
  for (const auto& device : devices)
    if (device.state != "started")
      failures += "\n  board " + device.address + " " +
                  (device.start_failure.empty() ? device.state : device.start_failure);
  // Boards the host never listed can only be counted, since the admin list has no entry for them;
  // the log holds the reason.
  if (devices.size() < chosen.boards.size())
    failures += "\n  " + std::to_string(chosen.boards.size() - devices.size()) +
                " of the boards asked for are not on its bus (the log " + kernel_log_file().string() + " says why)";
  // Thrown after the host is up, so the failing command leaves it running with the boards that did
  // start.
  if (!failures.empty())
    throw ToolError("the kernel host started (process " + std::to_string(pid) + ") for " + state_directory_text() +
                    ", but not every board asked for runs:" + failures +
                    "\nIt keeps running the others; `zyn kernel stop` stops it.");
  // Reports the boards as requested, including the default one when none was given.
  Json boards = Json::array();
  for (const std::string& board : chosen.boards) boards.push(Json(board));
  output.emit(Json::object()
                  .set("running", true)
                  .set("pid", pid)
                  .set("state_directory", state_directory_text())
                  .set("boards", boards)
                  .set("log", kernel_log_file().string()),
              [&](std::ostream& out) {
                out << "Kernel host started (process " << pid << ") for " << state_directory_text() << " with "
                    << chosen.boards.size() << (chosen.boards.size() == 1 ? " board" : " boards") << "; log in "
                    << kernel_log_file().string() << "\n";
              });
}

void stop(int timeout, const Output& output) {
  const int pid = stop_kernel_host(std::chrono::seconds(timeout));
  output.emit(Json::object().set("running", false).set("pid", pid), [&](std::ostream& out) {
    out << "Kernel host (process " << pid << ") stopped.\n";
  });
}

void status(const Output& output) {
  const auto admin = connect_admin();
  const auto devices = admin->devices();
  const auto counts = admin->counts();
  // This is 0 when the pid file is missing or no longer names a zyn-kernel process, for example
  // for a host started another way. The pid is then left out of both outputs.
  const int pid = recorded_kernel_host();
  Json boards = Json::array();
  for (const auto& device : devices) {
    // The JSON keeps every field, empty ones included, while the text form below prints the
    // optional parts only when they are set.
    boards.push(Json::object()
                    .set("address", device.address)
                    .set("switch", device.switch_value)
                    .set("device", device.device_number)
                    .set("state", device.state)
                    .set("interrupt_line", device.interrupt_line_disabled ? "disabled" : "enabled")
                    .set("interface", device.interface_path)
                    .set("start_failure", device.start_failure)
                    .set("image_rejected", device.firmware_rejected));
  }
  Json json = Json::object().set("running", true).set("state_directory", state_directory_text());
  if (pid != 0) json.set("pid", pid);
  json.set("boards", boards)
      .set("processes", static_cast<std::uint64_t>(counts.processes))
      .set("open_files", static_cast<std::uint64_t>(counts.files))
      .set("events", static_cast<std::uint64_t>(counts.events))
      .set("pool_allocations", static_cast<std::uint64_t>(counts.pool_allocations));
  output.emit(json, [&](std::ostream& out) {
    out << "Kernel host running" << (pid != 0 ? " (process " + std::to_string(pid) + ")" : std::string()) << " for "
        << state_directory_text() << "\n";
    for (const auto& device : devices) {
      // A negative device number is shown as a dash.
      out << "  board " << device.address << "  switch " << device.switch_value << "  device "
          << (device.device_number >= 0 ? std::to_string(device.device_number) : "-") << "  " << device.state
          << (device.start_failure.empty() ? "" : "  " + device.start_failure)
          << (device.firmware_rejected.empty() ? "" : "  image rejected: " + device.firmware_rejected)
          << (device.interrupt_line_disabled ? "  interrupt line disabled (an interrupt storm; restart the board)" : "")
          << "\n";
    }
    out << "  client processes " << counts.processes << ", open handles " << counts.files << ", events "
        << counts.events << ", pool allocations " << counts.pool_allocations << "\n";
  });
}

// add passes the spec straight to the host. The other actions first resolve the target, a device
// number or bus:slot, to the board's address through the admin connection.
void board_action(const std::string& action, const std::string& target, bool cold, const Output& output) {
  const auto admin = connect_admin();
  std::string done;
  if (action == "add") {
    admin->add_board(target);
    done = "added";
  } else {
    const std::string address = board_address(*admin, target);
    if (action == "stop") admin->stop_board(address);
    std::string note;
    // Only restart yields a note; a non-empty one means the restart went through but the
    // downloaded firmware did not come back.
    if (action == "restart") note = admin->restart_board(address, cold);
    if (action == "remove") admin->surprise_remove_board(address);
    // For restart, --cold gives cold-restarted; add set its word in the branch above.
    done = action == "stop" ? "stopped" : action == "restart" ? (cold ? "cold-restarted" : "restarted") : "removed";
    // The board runs, but not the firmware the user downloaded: a refused operation.
    if (!note.empty())
      throw ToolError("board " + target + " " + done + ", but " + note + "; it runs its default firmware "
                      "(download the firmware again)");
  }
  // The JSON reports the action word as given (restart), while the text uses the past form
  // (restarted).
  output.emit(Json::object().set("board", target).set("action", action),
              [&](std::ostream& out) { out << "Board " << target << " " << done << ".\n"; });
}

}  // namespace

void add_kernel_command(CLI::App& app, Output& output) {
  CLI::App* kernel = app.add_subcommand("kernel", "run the kernel host zyn-kernel with simulated boards in the background");
  // Exactly one of start, stop, status or board must follow.
  kernel->require_subcommand(1);

  // Held by shared_ptr because CLI11 fills them while parsing, after this function has returned,
  // and the callbacks copy the pointers to keep them alive. output is captured by reference, so it
  // must outlive the app.
  auto options = std::make_shared<KernelStartOptions>();
  // One value serves both start's and stop's --timeout, defaulting to 60 seconds. Only one
  // subcommand runs, so the two never clash.
  auto timeout = std::make_shared<int>(60);
  CLI::App* start_command = add_leaf(
      *kernel, "start",
      "start zyn-kernel in the background for $ZYN_ROOT with simulated boards (one board, switch=0,bus=1,slot=4, "
      "when none is given); returns once it answers",
      output);
  start_command->add_option("--board", options->boards,
                            "a simulated board: switch=S,bus=B,slot=D[,function=F][,order=W:W:W:W]; repeatable");
  start_command->add_option("--kernel-host", options->kernel_host, "the zyn-kernel program to run")
      ->check(CLI::ExistingFile);
  start_command->add_option("--driver", options->driver, "the driver module to load")->check(CLI::ExistingFile);
  start_command->add_option("--timeout", *timeout, "seconds to wait until it answers")
      ->check(kWholeNumber)
      ->capture_default_str();
  start_command->callback([&output, options, timeout] {
    // Converted inside the callback, after parsing has stored the option.
    options->timeout = std::chrono::seconds(*timeout);
    start(*options, output);
  });

  CLI::App* stop_command = add_leaf(*kernel, "stop", "stop the kernel host that `zyn kernel start` started", output);
  stop_command->add_option("--timeout", *timeout, "seconds to wait for its end")
      ->check(kWholeNumber)
      ->capture_default_str();
  stop_command->callback([&output, timeout] { stop(*timeout, output); });

  CLI::App* status_command =
      add_leaf(*kernel, "status", "whether the kernel host runs, its boards and open handles", output);
  status_command->callback([&output] { status(output); });

  struct BoardOptions {
    std::string action;
    std::string target;
    bool cold = false;
  };
  // Shared for the same lifetime reason as options above.
  auto board_options = std::make_shared<BoardOptions>();
  CLI::App* board = add_leaf(*kernel, "board",
                             "add a simulated board (add SPEC), or stop, restart or surprise-remove one "
                             "(stop|restart|remove N, N a device number or bus:slot)",
                             output);
  board->add_option("ACTION", board_options->action, "add, stop, restart or remove")
      ->required()
      ->check(CLI::IsMember({"add", "stop", "restart", "remove"}));
  board->add_option("BOARD", board_options->target, "add: switch=S,bus=B,slot=D; otherwise a device number or bus:slot")
      ->required();
  board->add_flag("--cold", board_options->cold,
                  "restart: a cold reset; the board boots the firmware image in its flash (or its default firmware)");
  board->callback([&output, board_options] {
    // Checked in the callback because the pairing of --cold with restart depends on another
    // option's value.
    if (board_options->cold && board_options->action != "restart") throw UsageError("--cold goes with restart only");
    board_action(board_options->action, board_options->target, board_options->cold, output);
  });
}

}  // namespace zyn::cli
