// The test panels' refresh (20 times a second: DI lamps, values and chart, DO
// read-back, the armed event's descriptor, counter readings and charts, the
// board's presence) against the bar of 5% of one core. Both phases run the
// same stimulus (a DI port changing ten times a second, counter 0's timer
// pulse measured on counter 1), so the difference is the panels' own cost.
//
// Usage (an X display is needed): tests/ui/run-under-xvfb build/bench/test_panel/bench_test_panel [seconds]
#include <sys/resource.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/notebook.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "counter_page.h"
#include "kernel_host_process.h"
#include "platform/ui/ui_thread.h"
#include "test_panel_ids.h"
#include "test_panel_window.h"

namespace {

using namespace std::chrono_literals;
namespace panel = zyn::devices::panel;
constexpr double kBar = 0.05;  // of one core

double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The process's CPU time over `span` of wall time, as a share of one core,
// while a DI port changes ten times a second.
double cpu_share(zyn::e2e::KernelHostProcess& host, std::chrono::duration<double> span) {
  auto admin = host.admin();
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = process_cpu_seconds();
  unsigned value = 0;
  while (std::chrono::steady_clock::now() - start < span) {
    admin->set_di("2:5", 0, value++ & 0xFF);
    std::this_thread::sleep_for(100ms);
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return (process_cpu_seconds() - cpu_start) / wall;
}

wxWindow* find(zyn::devices::TestPanelWindow* window, int id) { return wxWindow::FindWindowById(id, window); }

void choose(zyn::devices::TestPanelWindow* window, int id, int index) {
  auto* choice = dynamic_cast<wxChoice*>(find(window, id));
  if (choice == nullptr) throw std::runtime_error("no choice " + std::to_string(id));
  choice->SetSelection(index);
  wxCommandEvent picked(wxEVT_CHOICE, id);
  picked.SetEventObject(choice);
  picked.SetInt(index);
  choice->GetEventHandler()->ProcessEvent(picked);
}

void press(zyn::devices::TestPanelWindow* window, int id) {
  wxWindow* button = find(window, id);
  if (button == nullptr) throw std::runtime_error("no button " + std::to_string(id));
  wxCommandEvent pressed(wxEVT_BUTTON, id);
  pressed.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(pressed);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (!(seconds > 0)) throw std::runtime_error("usage: bench_test_panel [seconds]");
    if (!zyn::ui::ui_available()) throw std::runtime_error("no X display: run it under tests/ui/run-under-xvfb");
    zyn::e2e::KernelHostProcess host({.boards = {"switch=3,bus=2,slot=5"}, .driver = {}, .arguments = {}});
    host.admin()->command("wire 2:5 0 1");
    const std::chrono::duration<double> span(seconds);

    // Phase 1: the UI thread idle, no panels.
    const double idle = cpu_share(host, span);

    // Phase 2: the panels open with every page busy, the DI page shown.
    zyn::devices::TestPanelWindow* window = nullptr;
    std::string problem;
    zyn::ui::call_on_ui_thread([&] {
      window = zyn::devices::TestPanelWindow::open(0, [] {}, problem);
      if (window == nullptr) return;
      choose(window, panel::id_counter(0, panel::kCounterFunction),
             static_cast<int>(zyn::devices::CounterFunction::TimerPulse));
      press(window, panel::id_counter(0, panel::kCounterStart));
      choose(window, panel::id_counter(1, panel::kCounterFunction),
             static_cast<int>(zyn::devices::CounterFunction::Frequency));
      press(window, panel::id_counter(1, panel::kCounterStart));
      press(window, panel::kIdArm);
    });
    if (window == nullptr) throw std::runtime_error("the panels did not open: " + problem);
    std::this_thread::sleep_for(1s);  // the first drawing of every control is no refresh
    const double open = cpu_share(host, span);
    zyn::ui::call_on_ui_thread([&] { window->close_panel(); });

    const double refresh = std::max(0.0, open - idle);
    std::printf("process CPU, share of one core over %.0f s: panels open %.4f, closed %.4f\n", seconds, open, idle);
    std::printf("test panels' refresh (20 per second) / one core: %.4f (bar at most %.2f: %s)\n", refresh, kBar,
                refresh <= kBar ? "met" : "NOT met");
    return refresh <= kBar ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_test_panel: %s\n", error.what());
    return 1;
  }
}
