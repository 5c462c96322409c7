#pragma once
// Whose thread runs the windows. A host that runs its own wx application is
// served on that application's thread. For any other host (a plain C program,
// a program of another toolkit) the platform starts one UI thread on first use
// that owns a wx application of its own on the X11 backend, runs its main loop,
// and is ended from an exit handler of the process.
#include <functional>

namespace zyn::ui {

// Makes sure a UI thread is there; false when none can run (no X display).
bool ui_available();

// Runs `job` on the UI thread and returns when it is done (at once when called
// on the UI thread). False, with nothing run, when no UI can run.
bool call_on_ui_thread(const std::function<void()>& job);

// Queues `job` for the UI thread and returns at once. False when no UI can run.
bool post_to_ui_thread(std::function<void()> job);

// Whether the calling thread is the UI thread.
bool on_ui_thread();

}  // namespace zyn::ui
