/*
 * Sets or resets one event index's kernel event on every open handle in OpenFileList that attached
 * one. signal_event first increments that index's signal counter.
 */
#include "wnt_sys/event_signalling.h"

namespace zyn::sys {
namespace {

template <class Action>
void for_each_attached(DEVICE_EXTENSION& extension, std::size_t index, Action action) {
  extension.OpenFileList.any_of([index, &action](FILE_CONTEXT& open) {
    if (const kf::EventReference& event = open.EventObjects[index]) action(*event);
    // Returning false keeps any_of walking, so every open is visited.
    return false;
  });
}

}  // namespace

void signal_event(DEVICE_EXTENSION& extension, std::size_t index) {
  extension.EventSignals[index].fetch_add(1, std::memory_order_relaxed);
  for_each_attached(extension, index, [](kf::KernelEvent& event) { event.set(); });
}

void reset_event(DEVICE_EXTENSION& extension, std::size_t index) {
  for_each_attached(extension, index, [](kf::KernelEvent& event) { event.reset(); });
}

}  // namespace zyn::sys
