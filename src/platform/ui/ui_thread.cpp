#include "platform/ui/ui_thread.h"

#include <gdk/gdk.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/thread.h>

#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>


namespace zyn::ui {

namespace {

// The wx application of the platform's own UI thread: it stays up without windows.
class UiApplication final : public wxApp {
 public:
  bool OnInit() override {
    SetExitOnFrameDelete(false);
    return true;
  }
};

enum class State { NotStarted, Starting, Running, HostApplication, Failed, Stopped };

struct UiThread {
  std::mutex mutex;
  std::condition_variable changed;
  State state = State::NotStarted;
  std::thread thread;
  std::thread::id id;
};

UiThread& ui() {
  static auto* thread = new UiThread;  // lives until the process ends: the exit handler uses it
  return *thread;
}

void set_state(State state) {
  UiThread& t = ui();
  {
    std::lock_guard lock(t.mutex);
    t.state = state;
  }
  t.changed.notify_all();
}

void run_ui_thread() {
  // The windows live on X11 (GDK's X11 backend) even where Wayland is present.
  gdk_set_allowed_backends("x11");
  // Without a session bus GTK's settings store (dconf) cannot be reached and
  // warns at every file dialog: settings then live in memory for the process.
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr && std::getenv("GSETTINGS_BACKEND") == nullptr)
    ::setenv("GSETTINGS_BACKEND", "memory", 0);
  wxApp::SetInstance(new UiApplication);
  int argc = 1;
  char name[] = "zyn48io";
  char* argv[] = {name, nullptr};
  if (!wxEntryStart(argc, argv)) {
    set_state(State::Failed);
    return;
  }
  if (!wxTheApp->CallOnInit()) {
    wxEntryCleanup();
    set_state(State::Failed);
    return;
  }
  set_state(State::Running);
  wxTheApp->OnRun();
  wxTheApp->OnExit();
  wxEntryCleanup();
}

void stop_ui_thread() {
  UiThread& t = ui();
  {
    std::lock_guard lock(t.mutex);
    if (t.state != State::Running) return;
  }
  if (std::this_thread::get_id() == t.id) {
    t.thread.detach();  // the process ends from the UI thread itself
    return;
  }
  wxTheApp->CallAfter([] { wxTheApp->ExitMainLoop(); });
  t.thread.join();
  set_state(State::Stopped);
}

bool has_display() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

}  // namespace

bool ui_available() {
  UiThread& t = ui();
  std::unique_lock lock(t.mutex);
  switch (t.state) {
    case State::Running:
    case State::HostApplication:
      return true;
    case State::Failed:
    case State::Stopped:
      return false;
    case State::Starting:
      t.changed.wait(lock, [&] { return t.state != State::Starting; });
      return t.state == State::Running;
    case State::NotStarted:
      break;
  }
  if (wxTheApp != nullptr) {
    t.state = State::HostApplication;
    return true;
  }
  if (!has_display()) return false;
  t.state = State::Starting;
  t.thread = std::thread(run_ui_thread);
  t.id = t.thread.get_id();
  t.changed.wait(lock, [&] { return t.state != State::Starting; });
  if (t.state != State::Running) {
    lock.unlock();
    t.thread.join();
    return false;
  }
  std::atexit(stop_ui_thread);
  return true;
}

bool on_ui_thread() {
  UiThread& t = ui();
  std::lock_guard lock(t.mutex);
  if (t.state == State::Running) return std::this_thread::get_id() == t.id;
  if (t.state == State::HostApplication) return wxThread::IsMain();
  return false;
}

bool call_on_ui_thread(const std::function<void()>& job) {
  if (!ui_available()) return false;
  if (on_ui_thread()) {
    job();
    return true;
  }
  std::promise<void> done;
  wxTheApp->CallAfter([&] {
    job();
    done.set_value();
  });
  done.get_future().wait();
  return true;
}

bool post_to_ui_thread(std::function<void()> job) {
  if (!ui_available()) return false;
  wxTheApp->CallAfter(std::move(job));
  return true;
}

}  // namespace zyn::ui
