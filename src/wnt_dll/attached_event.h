#pragma once
// Events a handle object hands to the host: created auto-reset and
// non-signalled, and attached to their event identifier in the driver, which
// signals them when the event occurs. The host receives the event's pollable
// descriptor as its handle.
#include <memory>

#include "common/event_ids.h"
#include "platform/user/event.h"
#include "wnt_dll/request_channel.h"
#include "zyn48io.h"

namespace zyn::dll {

// A new event attached to `id` with one IOCTL_EVENT_ATTACH record into
// `event`; when no event can be created, why (a kernel host that has gone is a
// device that is not found, a refused one no memory). The attach request's
// result is not looked at: an event the driver did not take simply never fires.
ResultCode create_attached_event(RequestChannel& channel, EventId id, std::unique_ptr<user::Event>& event);

// The handle the host receives for an event (0 for none).
ZynEventHandle host_handle(const user::Event* event);

}  // namespace zyn::dll
